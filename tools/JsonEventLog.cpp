/*
 * Builds one JsonLine per event from the entity's getters and hands the finished text to
 * writeLine, the one place here that touches the stream. Objects and cursors share the helpers for
 * position, motion, state and times, which keeps those fields alike in name and order in both
 * kinds of line. Nothing is kept between calls, so lines come out in the order the methods are
 * called.
 */
#include "tools/JsonEventLog.h"

#include "tools/JsonLine.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioObject.h"

using TUIO::TuioContainer;
using TUIO::TuioCursor;
using TUIO::TuioObject;

namespace {

// Matches the enum constants by name, so their numeric values do not matter here; a state outside
// the list is still logged, as "unknown".
const char* stateName(int32_t state) {
    switch (state) {
        case TUIO::Added: return "added";
        case TUIO::Accelerating: return "accelerating";
        case TUIO::Decelerating: return "decelerating";
        case TUIO::Stopped: return "stopped";
        case TUIO::Removed: return "removed";
        case TUIO::Rotating: return "rotating";
        default: return "unknown";
    }
}

void addPosition(JsonLine& line, const TuioContainer& entity) {
    line.field("x", entity.getX()).field("y", entity.getY());
}

void addMotion(JsonLine& line, const TuioContainer& entity) {
    line.field("x_speed", entity.getXSpeed())
        .field("y_speed", entity.getYSpeed())
        .field("motion_speed", entity.getMotionSpeed())
        .field("motion_accel", entity.getMotionAccel());
}

void addStateAndTimes(JsonLine& line, const TuioContainer& entity) {
    line.field("state", stateName(entity.getTuioState()))
        .field("time", entity.getTuioTime())
        .field("start_time", entity.getStartTime());
}

}  // namespace

void JsonEventLog::writeObject(const char* event, const TuioObject& tobj) {
    JsonLine line;
    line.field("event", event)
        .field("type", "object")
        .field("session_id", tobj.getSessionID())
        .field("symbol_id", tobj.getSymbolID());
    addPosition(line, tobj);
    line.field("angle", tobj.getAngle());
    addMotion(line, tobj);
    line.field("rotation_speed", tobj.getRotationSpeed()).field("rotation_accel", tobj.getRotationAccel());
    addStateAndTimes(line, tobj);
    writeLine(line.str());
}

void JsonEventLog::writeCursor(const char* event, const TuioCursor& tcur) {
    JsonLine line;
    line.field("event", event)
        .field("type", "cursor")
        .field("session_id", tcur.getSessionID())
        .field("cursor_id", tcur.getCursorID());
    addPosition(line, tcur);
    addMotion(line, tcur);
    addStateAndTimes(line, tcur);
    writeLine(line.str());
}

void JsonEventLog::refresh(TUIO::TuioTime frameTime) {
    // The temporary JsonLine lives until the end of this statement, long enough for writeLine to
    // use its text.
    writeLine(JsonLine().field("event", "refresh").field("time", frameTime).str());
}

void JsonEventLog::writeLine(const std::string& line) {
    // Text and newline are joined first, so they reach the stream in a single insertion.
    out << line + '\n';
    out.flush();
}
