/*
 * Gathers the event lines of a frame without a lock, then at the commit joins them into one
 * message, folds them into the per-entity state and publishes, all under one mutex. The state
 * message is built lazily and shared until a frame with events makes it stale.
 */
#include "tools/http/WebTable.h"

#include "events/JsonLine.h"

void WebTable::entityEvent(const EntityEvent& event) {
    if (!frameText.empty()) frameText += ',';
    // Taken after the comma, so that the slice holds the bare line: after a first line of 40
    // characters the second starts at 41.
    const std::size_t offset = frameText.size();
    frameText += json.entityLine(event);
    Key key{event.profile, event.entity.getSourceID(), event.entity.getSessionID()};
    frameChanges.push_back({key, offset, frameText.size() - offset, event.change == EntityEvent::Change::del});
}

void WebTable::frameCommitted(const TUIO::TuioFrame& frame) {
    std::string head =
        JsonLine().field("message", "frame").field("profile", frame.profile).field("source_id", frame.sourceId).str();
    head.pop_back();  // reopens the object for the events
    head += ",\"events\":[";
    const std::string refresh = json.frameLine(frame);
    std::string message;
    message.reserve(head.size() + frameText.size() + 1 + refresh.size() + 2);
    message += head;
    message += frameText;
    // A frame without events lists its refresh alone, with no comma before it.
    if (!frameText.empty()) message += ',';
    message += refresh;
    message += "]}";
    auto shared = std::make_shared<const std::string>(std::move(message));

    std::lock_guard<std::mutex> lock(mutex);
    // Applied in order, so an entity set and then removed within one frame is gone. This must come
    // before frameText is cleared, as the slices point into it, and before publishing, so that a
    // catch-up state already includes this frame.
    for (const Change& change : frameChanges) {
        if (change.removed)
            latestEvents.erase(change.key);
        else
            latestEvents[change.key].assign(frameText, change.offset, change.length);
    }
    if (!frameChanges.empty()) cachedState.reset();
    frameText.clear();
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
        // Runs under the mutex while publishing; several slow clients share one built state.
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
    // Signing up last, still under the mutex, lets no frame slip in before the state or get lost
    // after it.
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
