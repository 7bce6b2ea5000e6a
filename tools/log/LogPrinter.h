#ifndef MAROVIN_TOOLS_LOG_LOGPRINTER_H
#define MAROVIN_TOOLS_LOG_LOGPRINTER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "events/EntityEventListener.h"
#include "events/EventFormat.h"

// What marovin-log prints; by default everything, in the viewer's own lines.
struct LogChoice {
    bool objects = true;
    bool cursors = true;
    bool blobs = true;
    bool refreshes = true;    // JSON refresh lines, for the chosen types' profiles
    bool timestamps = false;  // text lines begin with the event's session seconds
    long count = 0;           // events to print before falling silent; 0: no limit

    // Whether the entities of the profile at that place in TuioProfiles are
    // printed; one the options do not name is.
    bool shows(std::size_t profile) const;
};

// The listener of marovin-log: every event the client reports becomes a line,
// in the viewer's own event-line format or as JSON. Frame refreshes are
// written only as JSON; the text log, like the viewer's, has no line for them.
class LogPrinter : public EntityEventListener {
public:
    // The stream is borrowed and must outlive the printer. countReached is
    // called, on the client's thread, right after the last counted event.
    LogPrinter(std::ostream& out, LineFormat format, LogChoice choice = LogChoice(),
               std::function<void()> countReached = {})
        : out(out), lines(EventFormat::make(format)), choice(choice), countReached(std::move(countReached)),
          stamped(choice.timestamps && format == LineFormat::text) {}

    // The event's line, unless its profile is not chosen or the count is
    // already reached.
    void entityEvent(const EntityEvent& event) override;
    void frameCommitted(const TUIO::TuioFrame& frame) override;

private:
    bool silent() const { return choice.count > 0 && printed >= choice.count; }
    // One write, so that the line stays whole.
    void writeLine(const std::string& line);

    std::ostream& out;
    std::unique_ptr<EventFormat> lines;
    LogChoice choice;
    std::function<void()> countReached;
    const bool stamped;  // text lines begin with their time
    long printed = 0;    // events so far; only the client's thread counts
};

#endif
