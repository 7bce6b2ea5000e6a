#include "tools/http/WebTable.h"

#include "events/JsonLine.h"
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

}  // namespace

WebTable::Key WebTable::keyOf(Kind kind, const TuioContainer& entity) {
    return Key{kind, entity.getSourceID(), entity.getSessionID()};
}

std::string WebTable::takeLine() {
    std::string line = lineOut.str();
    lineOut.str(std::string());
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

void WebTable::noteEvent(Key key, bool removed) {
    frameEvents.push_back(takeLine());
    frameChanges.emplace_back(key, removed ? std::nullopt : std::optional<std::string>(frameEvents.back()));
}

void WebTable::addTuioObject(TuioObject* tobj) {
    json.addTuioObject(*tobj);
    noteEvent(keyOf(Kind::Object, *tobj), false);
}

void WebTable::updateTuioObject(TuioObject* tobj) {
    json.updateTuioObject(*tobj);
    noteEvent(keyOf(Kind::Object, *tobj), false);
}

void WebTable::removeTuioObject(TuioObject* tobj) {
    json.removeTuioObject(*tobj);
    noteEvent(keyOf(Kind::Object, *tobj), true);
}

void WebTable::addTuioCursor(TuioCursor* tcur) {
    json.addTuioCursor(*tcur);
    noteEvent(keyOf(Kind::Cursor, *tcur), false);
}

void WebTable::updateTuioCursor(TuioCursor* tcur) {
    json.updateTuioCursor(*tcur);
    noteEvent(keyOf(Kind::Cursor, *tcur), false);
}

void WebTable::removeTuioCursor(TuioCursor* tcur) {
    json.removeTuioCursor(*tcur);
    noteEvent(keyOf(Kind::Cursor, *tcur), true);
}

void WebTable::addTuioBlob(TuioBlob* tblb) {
    json.addTuioBlob(*tblb);
    noteEvent(keyOf(Kind::Blob, *tblb), false);
}

void WebTable::updateTuioBlob(TuioBlob* tblb) {
    json.updateTuioBlob(*tblb);
    noteEvent(keyOf(Kind::Blob, *tblb), false);
}

void WebTable::removeTuioBlob(TuioBlob* tblb) {
    json.removeTuioBlob(*tblb);
    noteEvent(keyOf(Kind::Blob, *tblb), true);
}

// The client reports every frame through refreshFrame, which does not call this.
void WebTable::refresh(TUIO::TuioTime) {}

void WebTable::refreshFrame(TUIO::TuioTime ftime, const char* profile, int32_t sourceId) {
    json.refresh(ftime, profile, sourceId);
    frameEvents.push_back(takeLine());
    std::string message = JsonLine().field("message", "frame").field("profile", profile).field("source_id", sourceId).str();
    message.pop_back();  // reopens the object for the events
    message += ",\"events\":[";
    appendEvents(message, frameEvents);
    message += "]}";
    auto shared = std::make_shared<const std::string>(std::move(message));

    std::lock_guard<std::mutex> lock(mutex);
    for (auto& [key, event] : frameChanges) {
        if (event)
            latestEvents[key] = std::move(*event);
        else
            latestEvents.erase(key);
    }
    if (!frameChanges.empty()) cachedState.reset();
    frameEvents.clear();
    frameChanges.clear();
    subscribers.publish(shared, [this] {
        if (!cachedState) cachedState = buildState();
        return cachedState;
    });
}

void WebTable::subscribe(const std::shared_ptr<StreamSubscriber>& subscriber) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!cachedState) cachedState = buildState();
    // The state is the first message and needs no catch-up of its own.
    subscriber->deliver(cachedState, [this] { return cachedState; });
    subscribers.subscribe(subscriber);
}

OutgoingQueue::Message WebTable::buildState() const {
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
