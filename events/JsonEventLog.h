#ifndef MAROVIN_EVENTS_JSONEVENTLOG_H
#define MAROVIN_EVENTS_JSONEVENTLOG_H

#include <cstdint>
#include <ostream>
#include <string>

#include "tuio/TuioTime.h"

namespace TUIO {
class TuioObject;
class TuioCursor;
class TuioBlob;
}  // namespace TUIO

// The event log as JSON: one object per line for every added, updated or
// removed object, cursor or blob, with every field of the entity and its
// source, and one per committed frame of each profile. Each line is written
// whole and flushed at once.
//
//   {"event":"add","type":"object","source_id":0,"source":null,"session_id":12,"symbol_id":4,...}
//   {"event":"refresh","profile":"2Dobj","source_id":0,"time":3.250000}
//
// "event" is add, set, del or refresh, as in the text log; "state" is the
// entity's state by name; times are session seconds. docs/json-lines.md
// describes every field.
class JsonEventLog {
public:
    // The stream is borrowed and must outlive the log.
    explicit JsonEventLog(std::ostream& out) : out(out) {}

    void addTuioObject(const TUIO::TuioObject& tobj) { writeObject("add", tobj); }
    void updateTuioObject(const TUIO::TuioObject& tobj) { writeObject("set", tobj); }
    void removeTuioObject(const TUIO::TuioObject& tobj) { writeObject("del", tobj); }

    void addTuioCursor(const TUIO::TuioCursor& tcur) { writeCursor("add", tcur); }
    void updateTuioCursor(const TUIO::TuioCursor& tcur) { writeCursor("set", tcur); }
    void removeTuioCursor(const TUIO::TuioCursor& tcur) { writeCursor("del", tcur); }

    void addTuioBlob(const TUIO::TuioBlob& tblb) { writeBlob("add", tblb); }
    void updateTuioBlob(const TUIO::TuioBlob& tblb) { writeBlob("set", tblb); }
    void removeTuioBlob(const TUIO::TuioBlob& tblb) { writeBlob("del", tblb); }

    // The end of a frame of the profile ("2Dobj", "2Dcur" or "2Dblb") from the source.
    void refresh(TUIO::TuioTime frameTime, const char* profile, int32_t sourceId);

private:
    void writeObject(const char* event, const TUIO::TuioObject& tobj);
    void writeCursor(const char* event, const TUIO::TuioCursor& tcur);
    void writeBlob(const char* event, const TUIO::TuioBlob& tblb);
    void writeLine(const std::string& line);

    std::ostream& out;
};

#endif
