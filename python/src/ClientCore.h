#ifndef MAROVIN_PYTHON_CLIENTCORE_H
#define MAROVIN_PYTHON_CLIENTCORE_H

#include <atomic>
#include <memory>
#include <shared_mutex>

#include "EventQueue.h"
#include "FrameCollector.h"
#include "ListenerSet.h"
#include "tuio/ClientStatistics.h"
#include "tuio/TuioClient.h"

// What a client's receive thread uses: the library's client, which it runs,
// and where each frame's events go, the queue and the Python listeners.
// Shared by the Python object, its iterators and the receive thread, so that
// whichever ends last frees it; by then close has let go of every Python
// object, so it can be freed without the interpreter's lock.
class ClientCore {
public:
    // Opens the endpoint; the client says whether that worked once it runs.
    explicit ClientCore(const TUIO::TuioEndpoint& endpoint);

    // Runs the receive loop on the calling thread until stop.
    void receive();
    // Delivers nothing more: lets go of the listeners (the interpreter's
    // lock held) and wakes every waiting iterator.
    void stopDelivering();
    bool isClosed() const { return closed; }
    // Ends the receive loop and frees the library's client, and so its port,
    // keeping its last counts. From another thread it waits for the loop to
    // end; from the receive thread itself (a listener) it only asks, and
    // receive frees the client once the loop has ended.
    void stop(bool onReceiveThread);

    // Calls use with the library's client, or with null once it is freed;
    // the client stays while use runs.
    template <class Use>
    auto withClient(Use use) const {
        std::shared_lock<std::shared_mutex> lock(clientMutex);
        return use(client.get());
    }
    // The counts now; once closed, as they were at the end.
    TUIO::ClientStatistics statistics() const;

    EventQueue queue;
    ListenerSet listeners;  // the interpreter's lock

private:
    void deliver(const std::vector<Event>& frame);
    void freeClient();

    FrameCollector collector;
    mutable std::shared_mutex clientMutex;
    std::unique_ptr<TUIO::TuioClient> client;  // clientMutex to free, read or reset
    TUIO::ClientStatistics finalStatistics;     // taken by stop; clientMutex
    std::atomic<bool> closed{false};
    bool freedByReceive = false;  // the receive thread's own
};

#endif
