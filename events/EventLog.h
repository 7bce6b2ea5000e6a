#ifndef MAROVIN_EVENTS_EVENTLOG_H
#define MAROVIN_EVENTS_EVENTLOG_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "events/EntityEvent.h"
#include "events/EventFormat.h"

// The event log: one line per added, updated or removed entity of any
// profile, in the viewer's own text lines or as JSON, and in JSON one line
// per committed frame. Each line is written whole and flushed at once, so a
// reader at the end of a pipe sees it as it happens and a line from another
// thread cannot land inside it. Numbers are formatted in the classic locale,
// whatever the settings of the stream written to.
class EventLog {
public:
    // The stream is borrowed and must outlive the log.
    explicit EventLog(std::ostream& out, LineFormat format = LineFormat::text)
        : out(out), lines(EventFormat::make(format)) {}

    // An entity of one of the profiles that was added, updated or removed.
    template <class Entity>
    void add(const Entity& entity) {
        write(EntityEvent::of(EntityEvent::Change::add, entity));
    }
    template <class Entity>
    void update(const Entity& entity) {
        write(EntityEvent::of(EntityEvent::Change::set, entity));
    }
    template <class Entity>
    void remove(const Entity& entity) {
        write(EntityEvent::of(EntityEvent::Change::del, entity));
    }
    void write(const EntityEvent& event) { writeLine(lines->entityLine(event)); }
    // The end of a frame; no line in a format without frame lines. The
    // second form tells a 1.1 frame by its profile ("2Dobj", ...) and source.
    void refresh(const TUIO::TuioFrame& frame);
    void refresh(TUIO::TuioTime frameTime, const char* profile, int32_t sourceId);

private:
    void writeLine(const std::string& line);

    std::ostream& out;
    std::unique_ptr<EventFormat> lines;
};

#endif
