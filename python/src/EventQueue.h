#ifndef MAROVIN_PYTHON_EVENTQUEUE_H
#define MAROVIN_PYTHON_EVENTQUEUE_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "Event.h"

// The events a client keeps for its iterators, oldest first. It keeps none
// until it is opened (by the first iterator), so that a client read only
// through listeners or snapshots grows no queue. It holds at most capacity
// events: beyond that the newest are dropped, with one line on standard
// error for each run of drops, so that a reader that stopped reading cannot
// make the process grow without limit. Every member is safe from any thread.
class EventQueue {
public:
    static constexpr std::size_t capacity = 65536;

    void open();
    // Appends a frame's events, or as many as there is room for.
    void push(const std::vector<Event>& frame);
    // Takes the oldest event, waiting up to wait for one to come. Empty when
    // none came, or at once when the queue is closed and empty.
    std::optional<Event> pop(std::chrono::nanoseconds wait);
    // Wakes every waiter; what is queued can still be taken, nothing is added.
    void close();
    bool isClosed() const;

private:
    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Event> events;  // mutex
    bool opened = false;       // mutex
    bool closed = false;       // mutex
    bool dropping = false;     // the last push dropped events; mutex
};

#endif
