/*
 * Turns tracking callbacks into JSON messages for stream subscribers. Add, update and remove calls
 * write a line into lineOut, and noteEvent collects it until a refresh ends the frame, applies the
 * changes to latestEvents and publishes the frame. A new subscriber first gets a state message
 * built from latestEvents. The mutex covers latestEvents, cachedState and the subscribers, but the
 * callbacks fill the frame buffers without it, so callbacks and refreshes must not run
 * concurrently.
 */
#include "tools/LiveTable.h"

#include "tools/JsonLine.h"
#include "tuio/TuioBlob.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioObject.h"

using TUIO::TuioBlob;
using TUIO::TuioContainer;
using TUIO::TuioCursor;
using TUIO::TuioObject;

namespace {

void appendEvents(std::string& message, const std::vector<std::string>& events) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i > 0) message += ',';
        message += events[i];
    }
}

const char* blobStateName(int32_t state) {
    static const char* const names[] = {"added", "accelerating", "decelerating", "stopped", "removed", "rotating"};
    return state >= 0 && state <= TUIO::Rotating ? names[state] : "unknown";
}

}  // namespace

// Kind and source are part of the key because a session id alone can recur: an object and a
// cursor, or two sources, may use the same number.
LiveTable::Key LiveTable::keyOf(Kind kind, const TuioContainer& entity) {
    return Key{kind, entity.getSourceID(), entity.getSessionID()};
}

// Empties the buffer so the next event starts afresh, and drops the newline because the line
// becomes an element of a JSON array.
std::string LiveTable::takeLine() {
    std::string line = lineOut.str();
    lineOut.str(std::string());
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

// Must follow the write of the event, whose text it takes. A removal is noted as nullopt;
// otherwise the line is copied, since the frame message and the table both need it.
void LiveTable::noteEvent(Key key, bool removed) {
    frameEvents.push_back(takeLine());
    frameChanges.emplace_back(key, removed ? std::nullopt : std::optional<std::string>(frameEvents.back()));
}

void LiveTable::addTuioObject(TuioObject* tobj) {
    json.addTuioObject(*tobj);
    noteEvent(keyOf(Kind::Object, *tobj), false);
}

void LiveTable::updateTuioObject(TuioObject* tobj) {
    json.updateTuioObject(*tobj);
    noteEvent(keyOf(Kind::Object, *tobj), false);
}

void LiveTable::removeTuioObject(TuioObject* tobj) {
    json.removeTuioObject(*tobj);
    noteEvent(keyOf(Kind::Object, *tobj), true);
}

void LiveTable::addTuioCursor(TuioCursor* tcur) {
    json.addTuioCursor(*tcur);
    noteEvent(keyOf(Kind::Cursor, *tcur), false);
}

void LiveTable::updateTuioCursor(TuioCursor* tcur) {
    json.updateTuioCursor(*tcur);
    noteEvent(keyOf(Kind::Cursor, *tcur), false);
}

void LiveTable::removeTuioCursor(TuioCursor* tcur) {
    json.removeTuioCursor(*tcur);
    noteEvent(keyOf(Kind::Cursor, *tcur), true);
}

// The JSON log has no blob events yet: the same fields as an object's, with
// the blob's id and size in place of the symbol id.
void LiveTable::writeBlob(const char* event, const TuioBlob& tblb) {
    JsonLine line;
    line.field("event", event)
        .field("type", "blob")
        .field("session_id", tblb.getSessionID())
        .field("blob_id", tblb.getBlobID())
        .field("x", tblb.getX())
        .field("y", tblb.getY())
        .field("angle", tblb.getAngle())
        .field("width", tblb.getWidth())
        .field("height", tblb.getHeight())
        .field("area", tblb.getArea())
        .field("x_speed", tblb.getXSpeed())
        .field("y_speed", tblb.getYSpeed())
        .field("motion_speed", tblb.getMotionSpeed())
        .field("motion_accel", tblb.getMotionAccel())
        .field("rotation_speed", tblb.getRotationSpeed())
        .field("rotation_accel", tblb.getRotationAccel())
        .field("state", blobStateName(tblb.getTuioState()))
        .field("time", tblb.getTuioTime())
        .field("start_time", tblb.getStartTime());
    lineOut << line.str() << '\n';
}

void LiveTable::addTuioBlob(TuioBlob* tblb) {
    writeBlob("add", *tblb);
    noteEvent(keyOf(Kind::Blob, *tblb), false);
}

void LiveTable::updateTuioBlob(TuioBlob* tblb) {
    writeBlob("set", *tblb);
    noteEvent(keyOf(Kind::Blob, *tblb), false);
}

void LiveTable::removeTuioBlob(TuioBlob* tblb) {
    writeBlob("del", *tblb);
    noteEvent(keyOf(Kind::Blob, *tblb), true);
}

void LiveTable::refresh(TUIO::TuioTime ftime) {
    static const char* const profiles[] = {"2Dobj", "2Dcur", "2Dblb"};
    // An empty frame has no front element to read, hence the check; otherwise the first change
    // names the profile for the whole frame.
    const char* profile = frameChanges.empty() ? "" : profiles[static_cast<int>(std::get<0>(frameChanges.front().first))];
    refreshFrame(ftime, profile, 0);
}

void LiveTable::refreshFrame(TUIO::TuioTime ftime, const char* profile, int32_t sourceId) {
    // The refresh line goes in last, so even a frame without changes carries one event.
    json.refresh(ftime);
    frameEvents.push_back(takeLine());
    std::string message = JsonLine().field("message", "frame").field("profile", profile).field("source_id", sourceId).str();
    message.pop_back();  // reopens the object for the events
    message += ",\"events\":[";
    appendEvents(message, frameEvents);
    message += "]}";
    auto shared = std::make_shared<const std::string>(std::move(message));

    // The message is built before locking to keep the lock short. Table update and publishing
    // share one lock, so a subscriber joins either before this frame or after it, never in
    // between.
    std::lock_guard<std::mutex> lock(mutex);
    // Applied in order of arrival: an add and a set in one frame leave the set line, an add and a
    // del leave no entry.
    for (auto& [key, event] : frameChanges) {
        if (event)
            latestEvents[key] = std::move(*event);
        else
            latestEvents.erase(key);
    }
    // Frames without changes keep the cached state, which saves rebuilding it.
    if (!frameChanges.empty()) cachedState.reset();
    frameEvents.clear();
    frameChanges.clear();
    // The callback reads cachedState under the lock already held, so it must run before publish
    // returns and must not call stateMessage, which would lock the mutex again.
    subscribers.publish(shared, [this] {
        if (!cachedState) cachedState = buildState();
        return cachedState;
    });
}

void LiveTable::subscribe(const std::shared_ptr<StreamSubscriber>& subscriber) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!cachedState) cachedState = buildState();
    // The state is the first message and needs no catch-up of its own.
    subscriber->deliver(cachedState, [this] { return cachedState; });
    subscribers.add(subscriber);
}

OutgoingQueue::Message LiveTable::stateMessage() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!cachedState) cachedState = buildState();
    return cachedState;
}

// The caller must hold the mutex. Removed entities are already gone from latestEvents; an empty
// table gives an empty events array.
OutgoingQueue::Message LiveTable::buildState() const {
    std::string message = "{\"message\":\"state\",\"events\":[";
    bool first = true;
    for (const auto& entry : latestEvents) {
        if (!first) message += ',';
        first = false;
        message += entry.second;
    }
    message += "]}";
    return std::make_shared<const std::string>(std::move(message));
}
