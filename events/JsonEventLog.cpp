/*
 * Turns tracked entities and frame ends into JSON lines on a borrowed stream. The three entity
 * writers fill one JsonLine each through the shared helpers below, and since a helper only appends
 * its group of fields, the order of the calls is the order of the fields in the output. Finished
 * lines go through writeLine, the one place that touches the stream.
 */
#include "events/JsonEventLog.h"

#include "events/JsonLine.h"
#include "tuio/TuioBlob.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioObject.h"

using TUIO::TuioBlob;
using TUIO::TuioContainer;
using TUIO::TuioCursor;
using TUIO::TuioObject;

namespace {

// The default case keeps a value outside the six from giving a null pointer, which JsonLine::field
// would hand to strlen.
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

// The fields that every entity line begins with. The source is named as the
// tracker sent it, with its address after an @ when it gave one; the
// default source (id 0) has no name.
void addHeader(JsonLine& line, const char* event, const char* type, const TuioContainer& entity) {
    line.field("event", event).field("type", type).field("source_id", entity.getSourceID());
    // Null rather than a missing key: entity lines of one type then have the same fields whatever
    // their source.
    if (entity.getSourceID() == 0) {
        line.nullField("source");
    } else {
        const std::string& address = entity.getSourceAddress();
        line.field("source", address.empty() ? entity.getSourceName() : entity.getSourceName() + "@" + address);
    }
    line.field("session_id", entity.getSessionID());
}

// Kept apart from addMotion because fields of one kind go between the two: the angle of an object,
// the angle and size of a blob.
void addPosition(JsonLine& line, const TuioContainer& entity) {
    line.field("x", entity.getX()).field("y", entity.getY());
}

// The motion that all three kinds have. Rotation is left to the object and blob writers, since a
// cursor line has none.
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

// event is "add", "set" or "del", as the inline methods of the class pass it.
void JsonEventLog::writeObject(const char* event, const TuioObject& tobj) {
    JsonLine line;
    addHeader(line, event, "object", tobj);
    line.field("symbol_id", tobj.getSymbolID());
    addPosition(line, tobj);
    line.field("angle", tobj.getAngle());
    addMotion(line, tobj);
    line.field("rotation_speed", tobj.getRotationSpeed()).field("rotation_accel", tobj.getRotationAccel());
    addStateAndTimes(line, tobj);
    writeLine(line.str());
}

void JsonEventLog::writeCursor(const char* event, const TuioCursor& tcur) {
    JsonLine line;
    addHeader(line, event, "cursor", tcur);
    line.field("cursor_id", tcur.getCursorID());
    addPosition(line, tcur);
    addMotion(line, tcur);
    addStateAndTimes(line, tcur);
    writeLine(line.str());
}

// Laid out like an object line, with width, height and area added after the angle.
void JsonEventLog::writeBlob(const char* event, const TuioBlob& tblb) {
    JsonLine line;
    addHeader(line, event, "blob", tblb);
    line.field("blob_id", tblb.getBlobID());
    addPosition(line, tblb);
    line.field("angle", tblb.getAngle())
        .field("width", tblb.getWidth())
        .field("height", tblb.getHeight())
        .field("area", tblb.getArea());
    addMotion(line, tblb);
    line.field("rotation_speed", tblb.getRotationSpeed()).field("rotation_accel", tblb.getRotationAccel());
    addStateAndTimes(line, tblb);
    writeLine(line.str());
}

// Names the source by id alone; a reader finds its name in the entity lines with the same
// source_id.
void JsonEventLog::refresh(TUIO::TuioTime frameTime, const char* profile, int32_t sourceId) {
    // The temporary JsonLine lives to the end of the whole expression, so the references that
    // field returns stay valid through str().
    writeLine(JsonLine()
                  .field("event", "refresh")
                  .field("profile", profile)
                  .field("source_id", sourceId)
                  .field("time", frameTime)
                  .str());
}

void JsonEventLog::writeLine(const std::string& line) {
    // The + binds before the <<, so the text and its newline reach the stream in one insertion.
    out << line + '\n';
    out.flush();
}
