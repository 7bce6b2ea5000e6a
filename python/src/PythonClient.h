#ifndef MAROVIN_PYTHON_PYTHONCLIENT_H
#define MAROVIN_PYTHON_PYTHONCLIENT_H

#include <pybind11/pybind11.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ClientCore.h"
#include "EntityState.h"
#include "EventIterator.h"

// marovin.Client: receives on a UDP port from its construction until close,
// on a receive thread of its own, which calls the Python listeners.
class PythonClient {
public:
    // Receives on the UDP port, or on the endpoint when one is given (see
    // TuioEndpoint). ValueError for a port outside 1..65535 or text that is
    // no endpoint, OSError when it cannot be bound.
    PythonClient(int port, const std::optional<std::string>& endpoint);
    // Closes the client; from its own receive thread (a listener that lets
    // go of the last reference) it only asks the thread to end.
    ~PythonClient();
    PythonClient(const PythonClient&) = delete;
    PythonClient& operator=(const PythonClient&) = delete;

    // Stops receiving; the listeners are let go of, every waiting iterator
    // ends. Leaves the interpreter's lock to other threads while the receive
    // thread ends. A second close does nothing.
    void close();
    bool isClosed() const { return core->isClosed(); }
    int port() const { return boundPort; }

    // Copies of what is tracked now, every source's; empty once closed.
    // Called without the interpreter's lock.
    std::vector<ObjectState> objects() const;
    std::vector<CursorState> cursors() const;
    std::vector<BlobState> blobs() const;

    // What was received since the client was made, as marovin-log --stats
    // --json writes it: the same keys, the same meanings.
    pybind11::dict statistics() const;

    void addListener(const pybind11::object& listener);
    void removeListener(const pybind11::object& listener);
    EventIterator events(std::optional<double> timeout);

    // Closes every client still open: before the interpreter goes, so that
    // no receive thread asks for a lock that can no longer be had.
    static void closeAll();

private:
    std::shared_ptr<ClientCore> core;
    std::thread receiver;
    int boundPort = 0;  // 0 for an endpoint that connects to its peer
    std::chrono::steady_clock::time_point connectedAt;
    std::chrono::steady_clock::time_point closedAt;  // once closed
};

#endif
