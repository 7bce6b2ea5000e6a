#ifndef MAROVIN_EVENTS_JSONEVENTFORMAT_H
#define MAROVIN_EVENTS_JSONEVENTFORMAT_H

#include "events/EventFormat.h"

// The event lines as JSON: one object per line for every added, updated or
// removed entity, with every field of the entity and its source, and one per
// committed frame of each profile.
//
//   {"event":"add","type":"object","source_id":0,"source":null,"session_id":12,"symbol_id":4,...}
//   {"event":"refresh","profile":"2Dobj","source_id":0,"time":3.250000}
//
// "event" is add, set, del or refresh, as in the text lines; "type" the
// profile's noun; then the entity's number and shape by their profile's
// names, its motion, and the rotation of an entity that turns; "state" is
// the entity's state by name; times are session seconds. An entity or a
// frame that came in TUIO 2.0 has what 2.0 adds at the end of its line.
// docs/json-lines.md describes every field.
class JsonEventFormat : public EventFormat {
public:
    std::string entityLine(const EntityEvent& event) const override;
    std::string frameLine(const TUIO::TuioFrame& frame) const override;
};

#endif
