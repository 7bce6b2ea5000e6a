#include "events/JsonEventFormat.h"

#include "events/JsonLine.h"

namespace {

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
void addHeader(JsonLine& line, const EntityEvent& event) {
    const TUIO::TuioContainer& entity = event.entity;
    line.field("event", event.verb()).field("type", event.noun).field("source_id", entity.getSourceID());
    if (entity.getSourceID() == 0) {
        line.nullField("source");
    } else {
        const std::string& address = entity.getSourceAddress();
        line.field("source", address.empty() ? entity.getSourceName() : entity.getSourceName() + "@" + address);
    }
    line.field("session_id", entity.getSessionID());
}

}  // namespace

std::string JsonEventFormat::entityLine(const EntityEvent& event) const {
    const TUIO::TuioContainer& entity = event.entity;
    JsonLine line;
    addHeader(line, event);
    line.field(event.numberName, event.number);
    for (std::size_t i = 0; i < event.shapeCount; ++i) line.field(event.shape[i].name, event.shape[i].value);
    line.field("x_speed", entity.getXSpeed())
        .field("y_speed", entity.getYSpeed())
        .field("motion_speed", entity.getMotionSpeed())
        .field("motion_accel", entity.getMotionAccel());
    if (event.turns) line.field("rotation_speed", event.rotationSpeed).field("rotation_accel", event.rotationAccel);
    line.field("state", stateName(entity.getTuioState()))
        .field("time", entity.getTuioTime())
        .field("start_time", entity.getStartTime());
    return line.str();
}

std::string JsonEventFormat::frameLine(TUIO::TuioTime frameTime, const char* profile, int32_t sourceId) const {
    return JsonLine()
        .field("event", "refresh")
        .field("profile", profile)
        .field("source_id", sourceId)
        .field("time", frameTime)
        .str();
}
