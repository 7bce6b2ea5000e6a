/*
 * Fans each published message out to the living clients of a stream, every one with its own queue,
 * behind one mutex. Publishing and signing off both sweep out entries whose client has been
 * destroyed, so no separate cleanup is needed.
 */
#include "tools/http/WebSubscribers.h"

#include <algorithm>

void StreamSubscriber::deliver(OutgoingQueue::Message message, const OutgoingQueue::CatchUp& catchUp) {
    if (waiting.push(std::move(message), OutgoingQueue::Clock::now(), catchUp)) wake();
}

void WebSubscribers::subscribe(const std::shared_ptr<StreamSubscriber>& subscriber) {
    std::lock_guard<std::mutex> lock(mutex);
    clients.push_back(subscriber);
}

// Under the lock that publish holds while it holds a client.
void WebSubscribers::unsubscribe(const StreamSubscriber* subscriber) {
    std::lock_guard<std::mutex> lock(mutex);
    clients.erase(std::remove_if(clients.begin(), clients.end(),
                                 [&](const std::weak_ptr<StreamSubscriber>& client) {
                                     std::shared_ptr<StreamSubscriber> alive = client.lock();
                                     // Matches by address and drops expired entries in the same
                                     // pass; a subscriber listed twice loses both entries.
                                     return !alive || alive.get() == subscriber;
                                 }),
                  clients.end());
}

void WebSubscribers::publish(const OutgoingQueue::Message& message, const OutgoingQueue::CatchUp& catchUp) {
    std::lock_guard<std::mutex> lock(mutex);
    // The predicate delivers as a side effect, which works because remove_if applies it exactly
    // once to each element.
    auto gone = std::remove_if(clients.begin(), clients.end(), [&](const std::weak_ptr<StreamSubscriber>& client) {
        std::shared_ptr<StreamSubscriber> alive = client.lock();
        if (!alive) return true;
        alive->deliver(message, catchUp);
        return false;
    });
    clients.erase(gone, clients.end());
}

std::size_t WebSubscribers::count() const {
    std::lock_guard<std::mutex> lock(mutex);
    // May include clients that are already destroyed but not yet swept out.
    return clients.size();
}
