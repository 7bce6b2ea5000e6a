#ifndef MAROVIN_EVENTS_EVENTFORMAT_H
#define MAROVIN_EVENTS_EVENTFORMAT_H

#include <cstdint>
#include <memory>
#include <string>

#include "events/EntityEvent.h"
#include "tuio/TuioFrame.h"
#include "tuio/TuioTime.h"

// The formats the event lines come in.
enum class LineFormat { text, json };

// How the events a client reports are written as lines: one class for each
// format, each line without its newline. Every profile's lines follow from
// its description (EntityEvent), so that a format is written once for all.
class EventFormat {
public:
    virtual ~EventFormat() = default;

    virtual std::string entityLine(const EntityEvent& event) const = 0;
    // The end of a frame (of a profile, or a 2.0 frame of every kind);
    // empty for a format without such lines.
    virtual std::string frameLine(const TUIO::TuioFrame& frame) const = 0;

    static std::unique_ptr<EventFormat> make(LineFormat format);
};

#endif
