#ifndef MAROVIN_TOOLS_HTTP_WEBTABLE_H
#define MAROVIN_TOOLS_HTTP_WEBTABLE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "events/EntityEventListener.h"
#include "events/JsonEventFormat.h"
#include "tools/http/WebSubscribers.h"

// The listener behind the event stream: turns every committed frame into one
// JSON message for the stream's clients, and keeps the latest event of every
// tracked entity, so that a client that connects, or one that fell behind,
// gets the complete state in one message.
//
//   {"message":"state","events":[<event>,...]}
//   {"message":"frame","profile":"2Dobj","source_id":0,"events":[<event>,...,<refresh>]}
//
// Each event is a line of marovin-log --json. The state lists the latest
// add or set event of every tracked entity, by type, source and session id;
// a frame lists the frame's events in the order the client reported them and
// ends with its refresh event. Messages of other kinds may go between the
// frames (publishAside).
//
// The client's receive thread calls the listener; subscribe and unsubscribe
// may be called from any thread.
class WebTable : public EntityEventListener, public StreamSource {
public:
    // asideKept: how many of the latest messages published aside a new
    // subscriber gets after the state.
    explicit WebTable(std::size_t asideKept = 0) : asideKept(asideKept) {}

    // The subscriber's first message is the state, then the latest messages
    // published aside.
    void subscribe(const std::shared_ptr<StreamSubscriber>& subscriber) override;
    void unsubscribe(const StreamSubscriber* subscriber) override { subscribers.unsubscribe(subscriber); }

    // Notes the event's line for the frame being received; a removal leaves
    // the state at the commit.
    void entityEvent(const EntityEvent& event) override;
    void frameCommitted(const TUIO::TuioFrame& frame) override;

    // A message of another kind than the table's (marovin-web's statistics
    // line, once a second) for every subscriber, between two frames; from
    // any thread. A subscriber that falls behind loses it with the frames
    // waiting for it, as the state it gets in their place says nothing of it.
    void publishAside(const std::string& message);

private:
    // Orders the state: by profile in the order of TuioProfiles (objects,
    // cursors, ...), each by source and session id.
    using Key = std::tuple<std::size_t, int32_t, int32_t>;

    OutgoingQueue::Message buildState() const;
    // With mutex held.
    void publishLocked(const OutgoingQueue::Message& message);

    // An event of the frame being received: where its line is in frameText,
    // or that it removes the entity.
    struct Change {
        Key key;
        std::size_t offset = 0, length = 0;
        bool removed = false;
    };

    // Receive thread only: the frame being received. Its events' lines are
    // joined as the message lists them, so that the message is made in one
    // piece at the commit; the buffers keep their room from frame to frame.
    JsonEventFormat json;
    std::string frameText;
    std::vector<Change> frameChanges;

    std::mutex mutex;  // guards the state, its cached message and the subscribers
    std::map<Key, std::string> latestEvents;
    OutgoingQueue::Message cachedState;  // null once a frame changed the state
    WebSubscribers subscribers;
    const std::size_t asideKept;
    std::deque<OutgoingQueue::Message> recentAside;  // the latest, oldest first
};

#endif
