#ifndef MAROVIN_TOOLS_HTTP_WEBSUBSCRIBERS_H
#define MAROVIN_TOOLS_HTTP_WEBSUBSCRIBERS_H

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tools/http/OutgoingQueue.h"

// One client of a stream: the messages waiting for it, and a way to wake its
// writer when it was idle.
class StreamSubscriber {
public:
    // peer names the client in messages, e.g. "127.0.0.1:40312".
    explicit StreamSubscriber(OutgoingQueue::Limits limits = {}, std::string peer = {})
        : waiting(limits), peerName(std::move(peer)) {}
    virtual ~StreamSubscriber() = default;

    OutgoingQueue& queue() { return waiting; }
    const std::string& peer() const { return peerName; }
    // Called from whichever thread queued a message for an idle writer; must
    // return at once (the network thread does the writing).
    virtual void wake() = 0;

    // Queues the message and wakes the writer if need be.
    void deliver(OutgoingQueue::Message message, const OutgoingQueue::CatchUp& catchUp);

private:
    OutgoingQueue waiting;
    const std::string peerName;
};

// What a stream's source throws for a message that it will not take: the
// client's connection closes, and what() says why.
class StreamRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a client of a stream signs up and off, and where what it sends goes.
class StreamSource {
public:
    virtual ~StreamSource() = default;
    virtual void subscribe(const std::shared_ptr<StreamSubscriber>& subscriber) = 0;
    // Once it returns, no message is queued for the subscriber any more and
    // the source holds no reference to it, not even a passing one: a client
    // that signs off before it lets go of itself is never destroyed on the
    // publishing thread.
    virtual void unsubscribe(const StreamSubscriber* subscriber) = 0;
    // A whole message from a signed-up client, on the network thread; throws
    // StreamRefusal to close its connection. Ignored unless overridden.
    virtual void receive(const StreamSubscriber& from, const std::string& message, bool binary) {
        (void)from, (void)message, (void)binary;
    }
    // The client's connection is closing for what it sent (a refused message,
    // or one past the stream's size limit), before it signs off. Silent
    // unless overridden.
    virtual void refused(const StreamSubscriber& from, const std::string& reason) { (void)from, (void)reason; }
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
