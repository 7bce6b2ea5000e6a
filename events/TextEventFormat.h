#ifndef MAROVIN_EVENTS_TEXTEVENTFORMAT_H
#define MAROVIN_EVENTS_TEXTEVENTFORMAT_H

#include "events/EventFormat.h"

// The viewer's own event lines:
//
//   add obj <symbol id> (<session id>) <x> <y> <angle>
//   set obj <symbol id> (<session id>) <x> <y> <angle> <motion speed> <rotation speed> <motion accel> <rotation accel>
//   del obj <symbol id> (<session id>)
//
// and for every profile alike its word, its number and its shape, with the
// rotation values only for entities that turn; a cursor's set line ends
// with a blank. Numbers are formatted as by %g (6 significant digits) in
// the classic locale. Frames have no lines.
class TextEventFormat : public EventFormat {
public:
    std::string entityLine(const EntityEvent& event) const override;
    std::string frameLine(const TUIO::TuioFrame&) const override { return std::string(); }
};

#endif
