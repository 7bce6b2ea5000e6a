/*
 * Connects the library's client to its consumers: receive runs the loop, the collector hands each
 * frame to deliver, and that fills the queue before calling listeners. stopDelivering must come
 * before stop, because statistics dereferences the client until closed is set.
 */
#include "ClientCore.h"

#include <mutex>

ClientCore::ClientCore(const TUIO::TuioEndpoint& endpoint)
    : collector([this](const std::vector<Event>& frame) { deliver(frame); }),
      client(std::make_unique<TUIO::TuioClient>(endpoint)) {
    client->addTuioListener(&collector);
}

void ClientCore::receive() {
    client->connect(true);
    if (freedByReceive) freeClient();
}

void ClientCore::stopDelivering() {
    closed = true;
    listeners.clear();
    queue.close();
}

// Only the receive thread and this call touch the client's loop, and
// nothing frees the client before the loop has ended.
void ClientCore::stop(bool onReceiveThread) {
    {
        // The lock ends with this block, before disconnect waits for the loop; held longer, it
        // would deadlock with a listener asking for statistics on the receive thread.
        std::unique_lock<std::shared_mutex> lock(clientMutex);
        if (!client) return;
        finalStatistics = client->getStatistics();
    }
    client->disconnect();
    if (onReceiveThread)
        freedByReceive = true;
    else
        freeClient();
}

TUIO::ClientStatistics ClientCore::statistics() const {
    std::shared_lock<std::shared_mutex> lock(clientMutex);
    return closed ? finalStatistics : client->getStatistics();
}

void ClientCore::freeClient() {
    std::unique_lock<std::shared_mutex> lock(clientMutex);
    client.reset();
}

void ClientCore::deliver(const std::vector<Event>& frame) {
    if (closed) return;
    queue.push(frame);
    if (!listeners.empty()) listeners.deliver(frame, closed);
}
