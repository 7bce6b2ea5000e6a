/*
 * Builds one JSON object per entity event or committed frame by appending fields to a JsonLine in
 * output order. An entity line runs from the shared header through number, shape, motion and state
 * to the 2.0 extras, which come last so that the leading fields are the same for both versions.
 * The formatter keeps no state between calls.
 */
#include "events/JsonEventFormat.h"

#include "events/JsonLine.h"
#include "events/StateName.h"

namespace {

// A source named as the tracker sent it, with its address after an @ when
// it gave one; the default source (id 0) has no name.
void addSource(JsonLine& line, int32_t sourceId, const std::string& name, const std::string& address) {
    // The id decides, not the name: id 0 gives null even if a name is set. Otherwise name "cam"
    // with address "host" gives "cam@host", and with an empty address just "cam".
    if (sourceId == 0)
        line.nullField("source");
    else
        line.field("source", address.empty() ? name : name + "@" + address);
}

// The fields that every entity line begins with.
void addHeader(JsonLine& line, const EntityEvent& event) {
    const TUIO::TuioContainer& entity = event.entity;
    line.field("event", event.verb()).field("type", event.noun).field("source_id", entity.getSourceID());
    addSource(line, entity.getSourceID(), entity.getSourceName(), entity.getSourceAddress());
    line.field("session_id", entity.getSessionID());
}

// Empty text becomes null, so the key is present either way.
void addText(JsonLine& line, const char* name, const std::string& text) {
    if (text.empty())
        line.nullField(name);
    else
        line.field(name, text);
}

// What an entity that came in 2.0 has beside its 1.1 fields.
void addVersion2(JsonLine& line, const EntityEvent& event) {
    if (event.typeUser)
        line.field("type_id", event.entity.getTypeID()).field("user_id", event.entity.getUserID());
    // Only the first version2Count slots are filled; the names in the rest are null pointers.
    for (std::size_t i = 0; i < event.version2Count; ++i)
        line.field(event.version2Values[i].name, event.version2Values[i].value);
    // EntityEvent sets both symbol pointers together and only for objects, so this one test also
    // covers symbolData.
    if (event.symbolGroup) {
        addText(line, "symbol_group", *event.symbolGroup);
        addText(line, "symbol_data", *event.symbolData);
    }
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
    // An entity that does not turn lacks both keys, rather than having them as zero or null.
    if (event.turns) line.field("rotation_speed", event.rotationSpeed).field("rotation_accel", event.rotationAccel);
    line.field("state", stateName(entity.getTuioState()))
        .field("time", entity.getTuioTime())
        .field("start_time", entity.getStartTime());
    if (event.version2) addVersion2(line, event);
    return std::move(line).str();
}

std::string JsonEventFormat::frameLine(const TUIO::TuioFrame& frame) const {
    JsonLine line;
    line.field("event", "refresh")
        .field("profile", frame.profile)
        .field("source_id", frame.sourceId)
        .field("time", frame.time);
    // A 1.1 frame line ends after "time", carrying its source as an id only.
    if (frame.version == TUIO::TuioVersion::v2) {
        addSource(line, frame.sourceId, frame.sourceName, frame.sourceAddress);
        line.field("frame_id", frame.frameId).field("sensor_width", frame.width).field("sensor_height", frame.height);
    }
    return std::move(line).str();
}
