/*
 * Hands events from a pushing thread to popping ones, with one mutex guarding the deque and its
 * flags. Pushes count only between open and close. A push that gets through, like a close, wakes
 * the waiters, which check the state again under the mutex.
 */
#include "EventQueue.h"

#include <algorithm>
#include <iostream>

void EventQueue::open() {
    std::lock_guard<std::mutex> lock(mutex);
    opened = true;
}

void EventQueue::push(const std::vector<Event>& frame) {
    std::size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!opened || closed || frame.empty()) return;
        std::size_t room = capacity - events.size();
        std::size_t taken = std::min(room, frame.size());
        events.insert(events.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(taken));
        dropped = frame.size() - taken;
        // With 65530 events queued, a frame of 10 stores 6 and loses 4. Only the first losing push
        // of a run keeps dropped above 0 for the message; a frame that fits whole ends the run.
        bool firstDrop = dropped > 0 && !dropping;
        dropping = dropped > 0;
        if (!firstDrop) dropped = 0;
    }
    arrived.notify_all();
    if (dropped > 0)
        std::cerr << "marovin: " << capacity << " events are waiting to be read: dropping the newest until they are"
                  << std::endl;
}

std::optional<Event> EventQueue::pop(std::chrono::nanoseconds wait) {
    std::unique_lock<std::mutex> lock(mutex);
    arrived.wait_for(lock, wait, [this] { return !events.empty() || closed; });
    if (events.empty()) return std::nullopt;
    Event event = std::move(events.front());
    events.pop_front();
    return event;
}

void EventQueue::close() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
    }
    arrived.notify_all();
}

bool EventQueue::isClosed() const {
    std::lock_guard<std::mutex> lock(mutex);
    return closed;
}
