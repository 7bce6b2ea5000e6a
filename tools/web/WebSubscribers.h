#ifndef MAROVIN_TOOLS_WEB_WEBSUBSCRIBERS_H
#define MAROVIN_TOOLS_WEB_WEBSUBSCRIBERS_H

#include <memory>
#include <mutex>
#include <vector>

#include "tools/web/OutgoingQueue.h"

// One client of a stream: the messages waiting for it, and a way to wake its
// writer when it was idle.
class StreamSubscriber {
public:
    explicit StreamSubscriber(OutgoingQueue::Limits limits = {}) : waiting(limits) {}
    virtual ~StreamSubscriber() = default;

    OutgoingQueue& queue() { return waiting; }
    // Called from whichever thread queued a message for an idle writer; must
    // return at once (the network thread does the writing).
    virtual void wake() = 0;

    // Queues the message and wakes the writer if need be.
    void deliver(OutgoingQueue::Message message, const OutgoingQueue::CatchUp& catchUp);

private:
    OutgoingQueue waiting;
};

// Where a client of a stream signs up and off.
class StreamSource {
public:
    virtual ~StreamSource() = default;
    virtual void subscribe(const std::shared_ptr<StreamSubscriber>& subscriber) = 0;
    // Once it returns, no message is queued for the subscriber any more and
    // the source holds no reference to it, not even a passing one: a client
    // that signs off before it lets go of itself is never destroyed on the
    // publishing thread.
    virtual void unsubscribe(const StreamSubscriber* subscriber) = 0;
};

// The clients of one stream. Clients are held weakly: one that has gone
// without signing off drops out at the next message.
class WebSubscribers : public StreamSource {
public:
    void subscribe(const std::shared_ptr<StreamSubscriber>& subscriber) override;
    void unsubscribe(const StreamSubscriber* subscriber) override;
    // Queues the message for every client; catchUp makes the message that
    // replaces the waiting ones of a client that fell behind.
    void publish(const OutgoingQueue::Message& message, const OutgoingQueue::CatchUp& catchUp);
    std::size_t count() const;

private:
    mutable std::mutex mutex;  // guards clients
    std::vector<std::weak_ptr<StreamSubscriber>> clients;
};

#endif
