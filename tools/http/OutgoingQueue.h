#ifndef MAROVIN_TOOLS_HTTP_OUTGOINGQUEUE_H
#define MAROVIN_TOOLS_HTTP_OUTGOINGQUEUE_H

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// The messages waiting for one WebSocket client, oldest first. The receive
// thread pushes, the network thread takes; neither ever waits for the other
// longer than a push or a take. A client that falls behind does not make the
// queue grow: once its oldest waiting message is older than the lag limit, or
// the waiting bytes would pass the byte limit, everything waiting is dropped
// and one catch-up message (for the event stream, the complete state) takes
// its place. Messages are shared between the queues of all clients.
class OutgoingQueue {
public:
    using Message = std::shared_ptr<const std::string>;
    using Clock = std::chrono::steady_clock;
    // Builds the catch-up message; called only when one is needed, under the
    // queue's lock.
    using CatchUp = std::function<Message()>;

    struct Limits {
        Clock::duration lag = std::chrono::seconds(1);
        std::size_t bytes = 16u << 20;
    };

    explicit OutgoingQueue(Limits limits) : limits(limits) {}
    OutgoingQueue() : OutgoingQueue(Limits{}) {}

    // Queues the message, or the catch-up message in place of everything
    // waiting. Returns true when the writer was idle and must be woken to
    // take it; from then on the writer counts as busy until take says
    // there is nothing left.
    bool push(Message message, Clock::time_point now, const CatchUp& catchUp);

    // The next message to write, or null when none is waiting, which makes
    // the writer idle.
    Message take();

    // How often everything waiting was replaced by a catch-up message.
    std::size_t catchUps() const;
    std::size_t waitingBytes() const;

private:
    struct Waiting {
        Message message;
        Clock::time_point queuedAt;
    };

    const Limits limits;
    mutable std::mutex mutex;  // guards everything below
    std::deque<Waiting> waiting;
    std::size_t bytes = 0;
    bool writerBusy = false;
    std::size_t replaced = 0;
};

#endif
