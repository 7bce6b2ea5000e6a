#ifndef MAROVIN_EVENTS_EVENTLOG_H
#define MAROVIN_EVENTS_EVENTLOG_H

#include <ostream>
#include <string>

namespace TUIO {
class TuioObject;
class TuioCursor;
class TuioBlob;
}  // namespace TUIO

// The console event log: one line per added, updated or removed object,
// cursor or blob. Each line is written whole and flushed at once, so a reader at the
// end of a pipe sees it as it happens and a line from another thread cannot
// land inside it. Numbers are formatted as by %g (6 significant digits) in
// the classic locale, whatever the settings of the stream written to.
class EventLog {
public:
    // The stream is borrowed and must outlive the log.
    explicit EventLog(std::ostream& out) : out(out) {}

    void addTuioObject(const TUIO::TuioObject& tobj);
    void updateTuioObject(const TUIO::TuioObject& tobj);
    void removeTuioObject(const TUIO::TuioObject& tobj);

    void addTuioCursor(const TUIO::TuioCursor& tcur);
    void updateTuioCursor(const TUIO::TuioCursor& tcur);
    void removeTuioCursor(const TUIO::TuioCursor& tcur);

    void addTuioBlob(const TUIO::TuioBlob& tblb);
    void updateTuioBlob(const TUIO::TuioBlob& tblb);
    void removeTuioBlob(const TUIO::TuioBlob& tblb);

private:
    void writeLine(const std::string& line);

    std::ostream& out;
};

#endif
