/*
 * Runs a TUIO client for Python on a receive thread of its own and gives Python copies of what it
 * tracks. The constructor starts the thread and waits until the loop is connected or has ended;
 * snapshots, statistics and listeners then go through a core that the client and the thread share.
 * Closing stops delivery first, then the loop, and then joins the thread, or detaches it when the
 * caller is that thread. A set of the open clients lets them be closed together.
 */
#include "PythonClient.h"

#include <algorithm>
#include <set>
#include <string>

#include "EndpointArgument.h"
#include "events/StatsLine.h"

namespace py = pybind11;
using Clock = std::chrono::steady_clock;

namespace {

// Every client not yet closed; the interpreter's lock.
std::set<PythonClient*>& openClients() {
    static std::set<PythonClient*> clients;
    return clients;
}

// Holds one of the client's list locks for its life.
template <void (TUIO::TuioClient::*lock)(), void (TUIO::TuioClient::*unlock)()>
class ListLock {
public:
    explicit ListLock(TUIO::TuioClient& client) : client(client) { (client.*lock)(); }
    ~ListLock() { (client.*unlock)(); }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

private:
    TUIO::TuioClient& client;
};

// Splits a span into whole seconds and the microseconds left over: 2.5 seconds become 2 and
// 500000.
TUIO::TuioTime timeOf(Clock::duration span) {
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(span).count();
    return TUIO::TuioTime(static_cast<long>(micros / 1000000), static_cast<long>(micros % 1000000));
}

}  // namespace

PythonClient::PythonClient(int port, const std::optional<std::string>& endpointText) {
    // An endpoint text takes the place of the port, which is then neither checked nor used.
    if (!endpointText && (port < 1 || port > 65535))
        throw py::value_error("port must be 1..65535, not " + std::to_string(port));
    const TUIO::TuioEndpoint endpoint = endpointText ? endpointArgument(*endpointText) : TUIO::TuioEndpoint::udp("", port);
    core = std::make_shared<ClientCore>(endpoint);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    // The thread holds its own pointers to the core and the flag rather than this: once detached
    // it may outlive the client.
    receiver = std::thread([core = core, ended] {
        core->receive();
        *ended = true;
    });
    // The loop is running once the client says it is connected; a client
    // whose port could not be bound returns from receive at once.
    auto connected = [this] { return core->withClient([](TUIO::TuioClient* c) { return c->isConnected(); }); };
    while (!connected() && !*ended) std::this_thread::sleep_for(std::chrono::microseconds(50));
    // Tested again because the wait also ends when receive has returned. The thread is joined
    // before the throw, since destroying a joinable std::thread terminates the process.
    if (!connected()) {
        receiver.join();
        const std::string what = endpointText ? "could not receive on " + endpoint.toString()
                                              : "could not bind to UDP port " + std::to_string(port);
        PyErr_SetString(PyExc_OSError, what.c_str());
        throw py::error_already_set();
    }
    boundPort = core->withClient([](TUIO::TuioClient* c) { return c->getBoundPort(); });
    connectedAt = Clock::now();
    // Entered last, so that a constructor that throws leaves no pointer behind in the set.
    openClients().insert(this);
}

PythonClient::~PythonClient() { close(); }

void PythonClient::close() {
    // A thread that was joined or detached is no longer joinable, so a later close ends here.
    if (!receiver.joinable()) return;
    openClients().erase(this);
    closedAt = Clock::now();
    core->stopDelivering();
    if (receiver.get_id() == std::this_thread::get_id()) {
        // A listener on the receive thread: the loop ends after this frame,
        // and the thread lets go of the core itself.
        core->stop(true);
        receiver.detach();
        return;
    }
    // The receive thread may be waiting for the interpreter's lock to call a listener; joining it
    // with that lock held would leave both waiting for ever.
    py::gil_scoped_release release;
    core->stop(false);
    receiver.join();
}

// Each list is copied under its lock; empty once closed.
template <class Entity, void (TUIO::TuioClient::*lock)(), void (TUIO::TuioClient::*unlock)()>
static auto snapshot(const ClientCore& core, std::list<Entity*> (TUIO::TuioClient::*list)()) {
    return core.withClient([list](TUIO::TuioClient* client) {
        // The element type is whatever stateOf returns for the entity, so one template serves all
        // three lists.
        std::vector<decltype(stateOf(std::declval<const Entity&>()))> states;
        if (client == nullptr) return states;
        // Held until the states are built, not just the list of pointers, because the receive
        // thread updates the entities behind them.
        ListLock<lock, unlock> held(*client);
        std::list<Entity*> entities = (client->*list)();
        states.reserve(entities.size());
        for (const Entity* entity : entities) states.push_back(stateOf(*entity));
        return states;
    });
}

std::vector<ObjectState> PythonClient::objects() const {
    return snapshot<TUIO::TuioObject, &TUIO::TuioClient::lockObjectList, &TUIO::TuioClient::unlockObjectList>(
        *core, &TUIO::TuioClient::getTuioObjects);
}

std::vector<CursorState> PythonClient::cursors() const {
    return snapshot<TUIO::TuioCursor, &TUIO::TuioClient::lockCursorList, &TUIO::TuioClient::unlockCursorList>(
        *core, &TUIO::TuioClient::getTuioCursors);
}

std::vector<BlobState> PythonClient::blobs() const {
    return snapshot<TUIO::TuioBlob, &TUIO::TuioClient::lockBlobList, &TUIO::TuioClient::unlockBlobList>(
        *core, &TUIO::TuioClient::getTuioBlobs);
}

py::dict PythonClient::statistics() const {
    bool closed = isClosed();
    // An open client is measured up to now, a closed one up to closedAt, so its length stops
    // growing.
    Clock::duration length = (closed ? closedAt : Clock::now()) - connectedAt;
    StatsLine line(core->statistics(), TUIO::TuioTime(), timeOf(length), closed);
    return py::module_::import("json").attr("loads")(line.json());
}

void PythonClient::addListener(const py::object& listener) {
    if (isClosed()) throw py::value_error("the client is closed");
    core->listeners.add(listener);
}

void PythonClient::removeListener(const py::object& listener) { core->listeners.remove(listener); }

EventIterator PythonClient::events(std::optional<double> timeout) { return EventIterator(core, timeout); }

void PythonClient::closeAll() {
    // The loop walks a copy because close erases the client from the set, which would invalidate
    // an iterator standing on it.
    std::set<PythonClient*> clients = openClients();
    for (PythonClient* client : clients) client->close();
}
