#include "tools/http/WebTable.h"

#include "events/JsonLine.h"

namespace {

void appendEvents(std::string& message, const std::vector<std::string>& events) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i > 0) message += ',';
        message += events[i];
    }
}

}  // namespace

void WebTable::entityEvent(const EntityEvent& event) {
    frameEvents.push_back(json.entityLine(event));
    Key key{event.profile, event.entity.getSourceID(), event.entity.getSessionID()};
    bool removed = event.change == EntityEvent::Change::del;
    frameChanges.emplace_back(key, removed ? std::nullopt : std::optional<std::string>(frameEvents.back()));
}

void WebTable::frameCommitted(const TUIO::TuioFrame& frame) {
    frameEvents.push_back(json.frameLine(frame));
    std::string message =
        JsonLine().field("message", "frame").field("profile", frame.profile).field("source_id", frame.sourceId).str();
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
    publishLocked(shared);
}

void WebTable::publishAside(const std::string& message) {
    auto shared = std::make_shared<const std::string>(message);
    std::lock_guard<std::mutex> lock(mutex);
    if (asideKept > 0) {
        recentAside.push_back(shared);
        if (recentAside.size() > asideKept) recentAside.pop_front();
    }
    publishLocked(shared);
}

// A subscriber that has fallen behind gets the state in place of what waits.
void WebTable::publishLocked(const OutgoingQueue::Message& message) {
    subscribers.publish(message, [this] {
        if (!cachedState) cachedState = buildState();
        return cachedState;
    });
}

void WebTable::subscribe(const std::shared_ptr<StreamSubscriber>& subscriber) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!cachedState) cachedState = buildState();
    // The state is the first message and needs no catch-up of its own.
    subscriber->deliver(cachedState, [this] { return cachedState; });
    for (const OutgoingQueue::Message& aside : recentAside) subscriber->deliver(aside, [this] { return cachedState; });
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
