#ifndef MAROVIN_TOOLS_LOG_LOGPRINTER_H
#define MAROVIN_TOOLS_LOG_LOGPRINTER_H

#include <functional>
#include <ostream>
#include <sstream>

#include "events/EventLog.h"
#include "events/JsonEventLog.h"
#include "tuio/TuioListener.h"

// What marovin-log prints; by default everything, in the viewer's own lines.
struct LogChoice {
    bool objects = true;
    bool cursors = true;
    bool blobs = true;
    bool refreshes = true;    // JSON refresh lines, for the chosen types' profiles
    bool timestamps = false;  // text lines begin with the event's session seconds
    long count = 0;           // events to print before falling silent; 0: no limit
};

// The listener of marovin-log: every event the client reports becomes a line,
// in the viewer's own event-line format or as JSON. Frame refreshes are
// written only as JSON; the text log, like the viewer's, has no line for them.
class LogPrinter : public TUIO::TuioListener {
public:
    enum class Format { Text, Json };

    // The stream is borrowed and must outlive the printer. countReached is
    // called, on the client's thread, right after the last counted event.
    LogPrinter(std::ostream& out, Format format, LogChoice choice = LogChoice(),
               std::function<void()> countReached = {})
        : out(out), format(format), choice(choice), countReached(std::move(countReached)), text(out), json(out),
          stampedText(stampedLine) {}

    void addTuioObject(TUIO::TuioObject* tobj) override;
    void updateTuioObject(TUIO::TuioObject* tobj) override;
    void removeTuioObject(TUIO::TuioObject* tobj) override;
    void addTuioCursor(TUIO::TuioCursor* tcur) override;
    void updateTuioCursor(TUIO::TuioCursor* tcur) override;
    void removeTuioCursor(TUIO::TuioCursor* tcur) override;
    void addTuioBlob(TUIO::TuioBlob* tblb) override;
    void updateTuioBlob(TUIO::TuioBlob* tblb) override;
    void removeTuioBlob(TUIO::TuioBlob* tblb) override;
    void refreshFrame(TUIO::TuioTime ftime, const char* profile, int32_t sourceId) override;
    void refresh(TUIO::TuioTime ftime) override;

private:
    // One event of an entity whose type is chosen or not: its line in the
    // format, unless the count is already reached.
    template <class Entity>
    void print(bool typeChosen, const Entity& entity, void (EventLog::*textLine)(const Entity&),
               void (JsonEventLog::*jsonLine)(const Entity&));
    bool silent() const { return choice.count > 0 && printed >= choice.count; }

    std::ostream& out;
    Format format;
    LogChoice choice;
    std::function<void()> countReached;
    long printed = 0;  // events so far; only the client's thread counts
    EventLog text;
    JsonEventLog json;
    // With timestamps the viewer's line is made here, then written after its time.
    std::ostringstream stampedLine;
    EventLog stampedText;
};

#endif
