/*
 * Sends TUIO frames for Python through a TuioServer and keeps Python's handles from reaching
 * entities that are gone. Adding an entity makes an entry shared by the handle and the sender;
 * updates and removals find the entity through it, and a removal or close sets it to null. The
 * server and the entries live in one shared state, which a call that gives up the interpreter's
 * lock holds on to, so that a close from another thread cannot free it meanwhile.
 */
#include "PythonSender.h"

#include <pybind11/pybind11.h>

#include <cmath>
#include <list>
#include <unordered_set>

#include "EndpointArgument.h"
#include "EntityState.h"

namespace py = pybind11;

// The order matters: the server may refer to the entities until it is gone, so they are deleted
// only after it.
PythonSender::State::~State() {
    server.reset();
    for (auto& [entity, entry] : registered) delete entity;
}

PythonSender::PythonSender(const std::string& host, int port, int packetSize,
                           const std::optional<std::string>& endpointText) {
    if (!endpointText && (port < 1 || port > 65535))
        throw py::value_error("port must be 1..65535, not " + std::to_string(port));
    if (packetSize < 576 || packetSize > 65507)
        throw py::value_error("packet_size must be 576..65507 bytes, not " + std::to_string(packetSize));
    state = std::make_shared<State>();
    std::string destination = host + " port " + std::to_string(port);
    // With an endpoint given, host and port play no part, not even in the error text.
    if (endpointText) {
        const TUIO::TuioEndpoint endpoint = endpointArgument(*endpointText);
        TUIO::SenderOptions options;
        options.packetBytes = packetSize;
        state->server = std::make_unique<TUIO::TuioServer>(endpoint, options);
        destination = endpoint.toString();
    } else {
        state->server = std::make_unique<TUIO::TuioServer>(host.c_str(), port, packetSize);
    }
    if (!state->server->isConnected()) {
        state.reset();
        PyErr_SetString(PyExc_OSError, ("could not send to " + destination).c_str());
        throw py::error_already_set();
    }
}

void PythonSender::close() {
    if (!state) return;
    // The handles are cut off here, with the interpreter's lock still held; the entities
    // themselves may live on until the last call under way lets go of the state.
    for (auto& [entity, entry] : state->registered) entry->entity = nullptr;
    // Moving leaves state null, so a second close, or a call made while the lock is given up
    // below, finds the sender closed.
    std::shared_ptr<State> closing = std::move(state);
    // The server's destructor waits for its periodic thread.
    py::gil_scoped_release release;
    // Reset by hand because locals are destroyed in reverse order: release would otherwise take
    // the lock back before closing let go of the server.
    closing.reset();
}

PythonSender::State& PythonSender::open() const {
    if (!state) throw py::value_error("the sender is closed");
    return *state;
}

template <class Call>
void PythonSender::withoutLock(Call call) {
    // This copy keeps the server alive if another thread closes the sender while the lock is given
    // up.
    std::shared_ptr<State> held = state;
    if (!held) throw py::value_error("the sender is closed");
    py::gil_scoped_release release;
    call(*held->server);
}

void PythonSender::initFrame(std::optional<double> time) {
    TUIO::TuioServer& server = *open().server;
    if (!time) {
        server.initFrame(TUIO::TuioTime::getSessionTime());
        return;
    }
    // NaN and infinity are refused before the conversion to long, which is undefined for them. The
    // upper bound keeps the seconds within a long of 32 bits.
    if (!std::isfinite(*time) || *time < 0 || *time > 2e9)
        throw py::value_error("time must be a number of session seconds, 0 or more, or None");
    double whole = std::floor(*time);
    // Rounding can give a full 1000000 microseconds, which the next two lines carry over:
    // 1.9999997 has a fraction that rounds to 1000000, and becomes 2 seconds and 0 microseconds.
    long micros = std::lround((*time - whole) * 1e6);
    long seconds = static_cast<long>(whole) + micros / 1000000;
    server.initFrame(TUIO::TuioTime(seconds, micros % 1000000));
}

void PythonSender::commitFrame() {
    withoutLock([](TUIO::TuioServer& server) { server.commitFrame(); });
}

int32_t PythonSender::frameId() const { return open().server->getFrameID(); }

double PythonSender::frameTime() const { return secondsOf(open().server->getFrameTime()); }

template <class Entity>
SentEntity<Entity> PythonSender::registerEntity(Entity* entity, int32_t number) {
    // Shared by the map and the returned handle, so that the sender can set the entity to null
    // while Python still holds the handle.
    auto entry = std::make_shared<SentEntry>();
    entry->entity = entity;
    entry->sender = state.get();
    entry->type = &typeid(Entity);
    state->registered.emplace(entity, entry);
    return SentEntity<Entity>{entry, entity->getSessionID(), number};
}

// Checked before any use of the state: it is null once the sender is closed.
template <class Entity>
Entity* PythonSender::registeredEntity(const SentEntity<Entity>& handle) const {
    open();
    // Another sender's handle may well have a live entity, so the null check below would not stop
    // it.
    if (handle.entry->sender != state.get()) throw py::value_error("not an entity of this sender");
    Entity* entity = handle.entity();
    if (entity == nullptr) throw py::value_error("the entity was removed");
    return entity;
}

void PythonSender::forget(TUIO::TuioContainer* entity) {
    auto found = state->registered.find(entity);
    if (found == state->registered.end()) return;
    // Set to null before the map lets go of the entry, since handles may still share it.
    found->second->entity = nullptr;
    state->registered.erase(found);
}

SentObject PythonSender::addObject(int32_t symbolId, float x, float y, float angle) {
    return registerEntity(open().server->addTuioObject(symbolId, x, y, angle), symbolId);
}

void PythonSender::updateObject(const SentObject& object, float x, float y, float angle) {
    TUIO::TuioObject* entity = registeredEntity(object);
    // state is not null here: registeredEntity has already raised for a closed sender.
    state->server->updateTuioObject(entity, x, y, angle);
}

SentCursor PythonSender::addCursor(float x, float y) {
    TUIO::TuioCursor* cursor = open().server->addTuioCursor(x, y);
    // The cursor is asked for its id, since the caller gave none; an object's number is the symbol
    // id passed in.
    return registerEntity(cursor, cursor->getCursorID());
}

void PythonSender::updateCursor(const SentCursor& cursor, float x, float y) {
    TUIO::TuioCursor* entity = registeredEntity(cursor);
    state->server->updateTuioCursor(entity, x, y);
}

SentBlob PythonSender::addBlob(float x, float y, float angle, float width, float height, float area) {
    TUIO::TuioBlob* blob = open().server->addTuioBlob(x, y, angle, width, height, area);
    return registerEntity(blob, blob->getBlobID());
}

void PythonSender::updateBlob(const SentBlob& blob, float x, float y, float angle, float width, float height,
                              float area) {
    TUIO::TuioBlob* entity = registeredEntity(blob);
    state->server->updateTuioBlob(entity, x, y, angle, width, height, area);
}

// Forgotten first: removing may free the entity.
void PythonSender::remove(const SentObject& object) {
    TUIO::TuioObject* entity = registeredEntity(object);
    forget(entity);
    state->server->removeTuioObject(entity);
}

void PythonSender::remove(const SentCursor& cursor) {
    TUIO::TuioCursor* entity = registeredEntity(cursor);
    forget(entity);
    state->server->removeTuioCursor(entity);
}

void PythonSender::remove(const SentBlob& blob) {
    TUIO::TuioBlob* entity = registeredEntity(blob);
    forget(entity);
    state->server->removeTuioBlob(entity);
}

namespace {

// The server's operations on one profile's registry, by entity class.
template <class Entity>
struct Registry;

template <>
struct Registry<TUIO::TuioObject> {
    static void stopMoving(TUIO::TuioServer& server) { server.stopUntouchedMovingObjects(); }
    static void removeStopped(TUIO::TuioServer& server) { server.removeUntouchedStoppedObjects(); }
    static std::list<TUIO::TuioObject*> all(TUIO::TuioServer& server) { return server.getTuioObjects(); }
};

template <>
struct Registry<TUIO::TuioCursor> {
    static void stopMoving(TUIO::TuioServer& server) { server.stopUntouchedMovingCursors(); }
    static void removeStopped(TUIO::TuioServer& server) { server.removeUntouchedStoppedCursors(); }
    static std::list<TUIO::TuioCursor*> all(TUIO::TuioServer& server) { return server.getTuioCursors(); }
};

template <>
struct Registry<TUIO::TuioBlob> {
    static void stopMoving(TUIO::TuioServer& server) { server.stopUntouchedMovingBlobs(); }
    static void removeStopped(TUIO::TuioServer& server) { server.removeUntouchedStoppedBlobs(); }
    static std::list<TUIO::TuioBlob*> all(TUIO::TuioServer& server) { return server.getTuioBlobs(); }
};

}  // namespace

template <class Entity>
void PythonSender::stopUntouchedMoving() {
    Registry<Entity>::stopMoving(*open().server);
}

// The removed entities are freed by the server: their handles are let go of
// by what is no longer registered.
template <class Entity>
void PythonSender::removeUntouchedStopped() {
    TUIO::TuioServer& server = *open().server;
    Registry<Entity>::removeStopped(server);
    // What was removed is worked out from what is left. With cursors A, B and C registered and A
    // and C left, only B's entry is set to null and dropped; objects and blobs are passed over by
    // their type.
    std::list<Entity*> left = Registry<Entity>::all(server);
    // Held as TuioContainer pointers to match the map's keys; only addresses are compared, so
    // nothing is read through them.
    std::unordered_set<TUIO::TuioContainer*> kept(left.begin(), left.end());
    for (auto it = state->registered.begin(); it != state->registered.end();) {
        // A removed entity may be freed already: only its entry is read.
        if (*it->second->type != typeid(Entity) || kept.count(it->first)) {
            ++it;
            continue;
        }
        it->second->entity = nullptr;
        // erase returns the next element, so the iterator is advanced by hand only for entries
        // that stay.
        it = state->registered.erase(it);
    }
}

// The template bodies are in this source file, so other files can link only to the classes
// instantiated here.
template void PythonSender::stopUntouchedMoving<TUIO::TuioObject>();
template void PythonSender::stopUntouchedMoving<TUIO::TuioCursor>();
template void PythonSender::stopUntouchedMoving<TUIO::TuioBlob>();
template void PythonSender::removeUntouchedStopped<TUIO::TuioObject>();
template void PythonSender::removeUntouchedStopped<TUIO::TuioCursor>();
template void PythonSender::removeUntouchedStopped<TUIO::TuioBlob>();

void PythonSender::enablePeriodicMessages(int interval) {
    if (interval < 1) throw py::value_error("interval must be a whole number of seconds, at least 1");
    open().server->enablePeriodicMessages(interval);
}

void PythonSender::disablePeriodicMessages() {
    withoutLock([](TUIO::TuioServer& server) { server.disablePeriodicMessages(); });
}

void PythonSender::sendFullMessages() {
    withoutLock([](TUIO::TuioServer& server) { server.sendFullMessages(); });
}

void PythonSender::setSourceName(const std::string& name) {
    // The server comes first: when open raises, the name that getSourceName returns is unchanged.
    open().server->setSourceName(name.c_str());
    sourceName = name;
}

void PythonSender::setFullUpdate(bool on) {
    open().server->setFullUpdate(on);
    fullUpdate = on;
}
