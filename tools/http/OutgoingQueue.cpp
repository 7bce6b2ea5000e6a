/*
 * Passes messages to a single writer, with a byte count kept in step with the deque under one
 * lock.
 */
#include "tools/http/OutgoingQueue.h"

bool OutgoingQueue::push(Message message, Clock::time_point now, const CatchUp& catchUp) {
    std::lock_guard<std::mutex> lock(mutex);
    bool behind = !waiting.empty() && now - waiting.front().queuedAt > limits.lag;
    bool tooLarge = bytes + message->size() > limits.bytes;
    // A message over the byte limit still goes into an empty queue, since dropping would free
    // nothing.
    if (behind || (tooLarge && !waiting.empty())) {
        waiting.clear();
        bytes = 0;
        ++replaced;
        // The new message is dropped as well, so the catch-up has to cover it.
        message = catchUp();
    }
    bytes += message->size();
    waiting.push_back({std::move(message), now});
    bool wake = !writerBusy;
    // Further pushes return false until take finds the queue empty.
    writerBusy = true;
    return wake;
}

OutgoingQueue::Message OutgoingQueue::take() {
    std::lock_guard<std::mutex> lock(mutex);
    if (waiting.empty()) {
        writerBusy = false;
        return nullptr;
    }
    Message next = std::move(waiting.front().message);
    waiting.pop_front();
    bytes -= next->size();
    return next;
}

std::size_t OutgoingQueue::catchUps() const {
    std::lock_guard<std::mutex> lock(mutex);
    return replaced;
}

std::size_t OutgoingQueue::waitingBytes() const {
    std::lock_guard<std::mutex> lock(mutex);
    return bytes;
}
