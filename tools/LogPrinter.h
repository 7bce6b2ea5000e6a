#ifndef MAROVIN_TOOLS_LOGPRINTER_H
#define MAROVIN_TOOLS_LOGPRINTER_H

#include <ostream>

#include "tools/JsonEventLog.h"
#include "tuio/TuioListener.h"
#include "viewer/EventLog.h"

// The listener of marovin-log: every event the client reports becomes a line,
// in the viewer's own event-line format or as JSON. Frame refreshes are
// written only as JSON; the text log, like the viewer's, has no line for them.
class LogPrinter : public TUIO::TuioListener {
public:
    enum class Format { Text, Json };

    // The stream is borrowed and must outlive the printer.
    LogPrinter(std::ostream& out, Format format) : format(format), text(out), json(out) {}

    void addTuioObject(TUIO::TuioObject* tobj) override;
    void updateTuioObject(TUIO::TuioObject* tobj) override;
    void removeTuioObject(TUIO::TuioObject* tobj) override;
    void addTuioCursor(TUIO::TuioCursor* tcur) override;
    void updateTuioCursor(TUIO::TuioCursor* tcur) override;
    void removeTuioCursor(TUIO::TuioCursor* tcur) override;
    void refresh(TUIO::TuioTime ftime) override;

private:
    Format format;
    EventLog text;
    JsonEventLog json;
};

#endif
