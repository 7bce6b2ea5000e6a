#ifndef MAROVIN_TOOLS_JSONEVENTLOG_H
#define MAROVIN_TOOLS_JSONEVENTLOG_H

#include <ostream>
#include <string>

#include "tuio/TuioTime.h"

namespace TUIO {
class TuioObject;
class TuioCursor;
}  // namespace TUIO

// The event log as JSON: one object per line for every added, updated or
// removed object or cursor, with every field of the entity, and one per
// frame refresh. Each line is written whole and flushed at once.
//
//   {"event":"add","type":"object","session_id":12,"symbol_id":4,"x":0.5,...}
//   {"event":"refresh","time":3.250000}
//
// "event" is add, set, del or refresh, as in the text log; "state" is the
// entity's state by name; times are session seconds.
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

    void refresh(TUIO::TuioTime frameTime);

private:
    void writeObject(const char* event, const TUIO::TuioObject& tobj);
    void writeCursor(const char* event, const TUIO::TuioCursor& tcur);
    void writeLine(const std::string& line);

    std::ostream& out;
};

#endif
