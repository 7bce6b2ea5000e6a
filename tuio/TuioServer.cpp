#include "TuioServer.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include "ip/IpEndpointName.h"
#include "ip/UdpSocket.h"
#include "osc/OscOutboundPacketStream.h"

namespace TUIO {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

const char* const defaultHost = "127.0.0.1";
const int defaultPort = 3333;
const int defaultPacketSize = 65536;
const int udpPacketSize = 1500;
const int minPacketSize = 576;
// The largest UDP payload over IPv4; a larger datagram is refused by the
// kernel and would be lost.
const int maxPacketSize = 65507;

// Shown by ps and debuggers.
const char* const periodicThreadName = "tuio periodic";

// Encoded sizes inside a bundle, each with the 4-byte size field before it.
const std::size_t bundleHeaderSize = 16;
const std::size_t fseqMessageSize = 32;

// Size field, address, type tags (",s", one 'i' per id, a NUL, padded to 4),
// the "alive" string and the ids.
std::size_t aliveMessageSize(std::size_t ids) {
    return 4 + 12 + (2 + ids + 1 + 3) / 4 * 4 + 8 + 4 * ids;
}

template <class Entity>
struct Profile;

template <>
struct Profile<TuioCursor> {
    static constexpr const char* address = "/tuio/2Dcur";
    static constexpr const char* noun = "cursor";
    static constexpr std::size_t setMessageSize = 56;

    static void writeSet(osc::OutboundPacketStream& packet, const TuioCursor* tcur) {
        packet << osc::BeginMessage(address) << "set" << osc::int32(tcur->getSessionID()) << tcur->getX()
               << tcur->getY() << tcur->getXSpeed() << tcur->getYSpeed() << tcur->getMotionAccel()
               << osc::EndMessage;
    }
};

template <>
struct Profile<TuioObject> {
    static constexpr const char* address = "/tuio/2Dobj";
    static constexpr const char* noun = "object";
    static constexpr std::size_t setMessageSize = 76;

    static void writeSet(osc::OutboundPacketStream& packet, const TuioObject* tobj) {
        packet << osc::BeginMessage(address) << "set" << osc::int32(tobj->getSessionID())
               << osc::int32(tobj->getSymbolID()) << tobj->getX() << tobj->getY() << tobj->getAngle()
               << tobj->getXSpeed() << tobj->getYSpeed() << tobj->getRotationSpeed() << tobj->getMotionAccel()
               << tobj->getRotationAccel() << osc::EndMessage;
    }
};

// Empties packet and opens a bundle with the profile's alive message.
template <class Entity>
void startBundle(osc::OutboundPacketStream& packet, const std::list<Entity*>& entities) {
    packet.Clear();
    packet << osc::BeginBundleImmediate << osc::BeginMessage(Profile<Entity>::address) << "alive";
    for (const Entity* entity : entities) packet << osc::int32(entity->getSessionID());
    packet << osc::EndMessage;
}

void closeBundle(osc::OutboundPacketStream& packet, const char* address, long fseq) {
    packet << osc::BeginMessage(address) << "fseq" << osc::int32(fseq) << osc::EndMessage << osc::EndBundle;
}

// Verbose lines; floats are widened to double and written as %g would.
void printAdded(const TuioObject* tobj) {
    std::cout << "add obj " << tobj->getSymbolID() << " (" << tobj->getSessionID() << ") " << double(tobj->getX())
              << " " << double(tobj->getY()) << " " << double(tobj->getAngle()) << std::endl;
}

void printSet(const TuioObject* tobj) {
    std::cout << "set obj " << tobj->getSymbolID() << " (" << tobj->getSessionID() << ") " << double(tobj->getX())
              << " " << double(tobj->getY()) << " " << double(tobj->getAngle()) << " "
              << double(tobj->getXSpeed()) << " " << double(tobj->getYSpeed()) << " "
              << double(tobj->getRotationSpeed()) << " " << double(tobj->getMotionAccel()) << " "
              << double(tobj->getRotationAccel()) << std::endl;
}

void printRemoved(const TuioObject* tobj) {
    std::cout << "del obj " << tobj->getSymbolID() << " (" << tobj->getSessionID() << ")" << std::endl;
}

void printAdded(const TuioCursor* tcur) {
    std::cout << "add cur " << tcur->getCursorID() << " (" << tcur->getSessionID() << ") " << double(tcur->getX())
              << " " << double(tcur->getY()) << std::endl;
}

void printSet(const TuioCursor* tcur) {
    std::cout << "set cur " << tcur->getCursorID() << " (" << tcur->getSessionID() << ") " << double(tcur->getX())
              << " " << double(tcur->getY()) << " " << double(tcur->getXSpeed()) << " "
              << double(tcur->getYSpeed()) << " " << double(tcur->getMotionAccel()) << " " << std::endl;
}

void printRemoved(const TuioCursor* tcur) {
    std::cout << "del cur " << tcur->getCursorID() << " (" << tcur->getSessionID() << ")" << std::endl;
}

// The first IPv4 address of host (a name or a dotted address), in host byte
// order. Unlike GetHostByName, whose 0 means failure, it accepts 0.0.0.0:
// a datagram aimed there reaches the local host.
bool resolveIPv4(const char* host, uint32_t& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

// The first entity nearer to (x, y) than 1.0 and than every other one.
template <class Entity>
Entity* closest(const std::list<Entity*>& entities, float x, float y) {
    Entity* best = nullptr;
    float bestDistance = 1.0f;
    for (Entity* entity : entities) {
        float distance = entity->getDistance(x, y);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = entity;
        }
    }
    return best;
}

template <class Entity>
Entity* withSessionID(const std::list<Entity*>& entities, long sessionID) {
    for (Entity* entity : entities)
        if (entity->getSessionID() == sessionID) return entity;
    return nullptr;
}

}  // namespace

void* ThreadFunc(void* arg) {
    pthread_setname_np(pthread_self(), periodicThreadName);
    static_cast<TuioServer*>(arg)->sendPeriodically();
    return nullptr;
}

TuioServer::TuioServer() { initialize(defaultHost, defaultPort, defaultPacketSize); }

TuioServer::TuioServer(const char* host, int port) { initialize(host, port, udpPacketSize); }

TuioServer::TuioServer(const char* host, int port, int size) { initialize(host, port, size); }

void TuioServer::initialize(const char* host, int port, int size) {
    openSocket(host, port, std::size_t(std::clamp(size, minPacketSize, maxPacketSize)));

    // The session's whole seconds read as a millisecond count: the keep-alive
    // seconds start low, so the first unchanged commit announces both profiles.
    frameTime = TuioTime(long(TuioTime::getSessionTime().getSeconds()));
    lastCursorKeepAlive = lastObjectKeepAlive = frameTime.getSeconds();

    sendEmptyCursorBundle();
    sendEmptyObjectBundle();
    running = true;
}

// Sets up socket and packets together: afterwards all are present or none.
void TuioServer::openSocket(const char* host, int port, std::size_t size) {
    uint32_t address = 0;
    if (!host || !resolveIPv4(host, address)) {
        std::cout << "could not resolve host " << (host ? host : "(none)") << std::endl;
        return;
    }
    try {
        auto socket = std::make_unique<UdpTransmitSocket>(IpEndpointName(address, port));
        auto frameStorage = std::make_unique<char[]>(size);
        auto frameStream = std::make_unique<osc::OutboundPacketStream>(frameStorage.get(), size);
        auto fullStorage = std::make_unique<char[]>(size);
        auto fullStream = std::make_unique<osc::OutboundPacketStream>(fullStorage.get(), size);
        transmitSocket = std::move(socket);
        frameBuffer = std::move(frameStorage);
        framePacket = std::move(frameStream);
        fullBuffer = std::move(fullStorage);
        fullPacket = std::move(fullStream);
    } catch (const std::exception&) {
        std::cout << "could not create socket" << std::endl;
    }
}

TuioServer::~TuioServer() {
    stopPeriodicThread();
    Lock lock(registryMutex);
    sendEmptyCursorBundle();
    sendEmptyObjectBundle();
    for (TuioCursor* retired : freeCursorList) delete retired;
    for (const TuioContainer* created : createdEntities) delete created;
}

// ---- frames ----

void TuioServer::initFrame(TuioTime ttime) {
    Lock lock(registryMutex);
    frameID += 1;
    frameTime = ttime;
}

void TuioServer::commitFrame() {
    Lock lock(registryMutex);
    commitProfile(cursorList, cursorsChanged, lastCursorKeepAlive);
    commitProfile(objectList, objectsChanged, lastObjectKeepAlive);
}

template <class Entity>
void TuioServer::commitProfile(const std::list<Entity*>& entities, bool& changed, int32_t& lastKeepAlive) {
    if (changed) {
        sendProfile(framePacket.get(), entities, frameID, fullUpdate);
    } else if (!periodicMessages && lastKeepAlive < frameTime.getSeconds()) {
        lastKeepAlive = frameTime.getSeconds();
        sendKeepAlive(entities);
    }
    changed = false;
}

int32_t TuioServer::getFrameID() {
    Lock lock(registryMutex);
    return frameID;
}

TuioTime TuioServer::getFrameTime() {
    Lock lock(registryMutex);
    return frameTime;
}

int32_t TuioServer::getSessionID() {
    Lock lock(registryMutex);
    return ++lastSessionID;
}

// ---- objects ----

TuioObject* TuioServer::addTuioObject(int symbolID, float x, float y, float angle) {
    Lock lock(registryMutex);
    ++lastSessionID;
    TuioObject* tobj =
        registerCreated(objectList, std::make_unique<TuioObject>(frameTime, lastSessionID, symbolID, x, y, angle));
    objectsChanged = true;
    if (verbose) printAdded(tobj);
    return tobj;
}

void TuioServer::updateTuioObject(TuioObject* tobj, float x, float y, float angle) {
    Lock lock(registryMutex);
    if (!tobj || isTouched(tobj)) return;
    tobj->update(frameTime, x, y, angle);
    objectsChanged = true;
    if (verbose && tobj->isMoving()) printSet(tobj);
}

void TuioServer::removeTuioObject(TuioObject* tobj) {
    Lock lock(registryMutex);
    if (!tobj) return;
    objectList.remove(tobj);
    forgetCreated(tobj);
    objectsChanged = true;
    if (verbose) printRemoved(tobj);
    delete tobj;
}

void TuioServer::addExternalTuioObject(TuioObject* tobj) {
    Lock lock(registryMutex);
    if (!tobj) return;
    objectList.push_back(tobj);
    objectsChanged = true;
    if (verbose) printAdded(tobj);
}

void TuioServer::updateExternalTuioObject(TuioObject* tobj) {
    Lock lock(registryMutex);
    if (!tobj) return;
    objectsChanged = true;
    if (verbose && tobj->isMoving()) printSet(tobj);
}

void TuioServer::removeExternalTuioObject(TuioObject* tobj) {
    Lock lock(registryMutex);
    if (!tobj) return;
    objectList.remove(tobj);
    forgetCreated(tobj);  // the caller takes over one that the sender created
    objectsChanged = true;
    if (verbose) printRemoved(tobj);
}

// ---- cursors ----

TuioCursor* TuioServer::addTuioCursor(float x, float y) {
    Lock lock(registryMutex);
    ++lastSessionID;
    int32_t registered = int32_t(cursorList.size());
    bool reuse = maxCursorID >= registered && !freeCursorList.empty();
    // Of the retired cursors the nearest gives its id, the earliest of equals.
    auto retired = freeCursorList.begin();
    if (reuse) {
        for (auto it = freeCursorList.begin(); it != freeCursorList.end(); ++it)
            if ((*it)->getDistance(x, y) < (*retired)->getDistance(x, y)) retired = it;
    }
    int32_t cursorID = reuse ? (*retired)->getCursorID() : registered;
    TuioCursor* tcur =
        registerCreated(cursorList, std::make_unique<TuioCursor>(frameTime, lastSessionID, cursorID, x, y));
    if (reuse) {
        delete *retired;
        freeCursorList.erase(retired);
    } else {
        maxCursorID = cursorID;
    }
    cursorsChanged = true;
    if (verbose) printAdded(tcur);
    return tcur;
}

void TuioServer::updateTuioCursor(TuioCursor* tcur, float x, float y) {
    Lock lock(registryMutex);
    if (!tcur || isTouched(tcur)) return;
    tcur->update(frameTime, x, y);
    cursorsChanged = true;
    if (verbose && tcur->isMoving()) printSet(tcur);
}

void TuioServer::removeTuioCursor(TuioCursor* tcur) {
    Lock lock(registryMutex);
    if (!tcur) return;
    cursorList.remove(tcur);
    forgetCreated(tcur);
    tcur->remove(frameTime);
    cursorsChanged = true;
    if (verbose) printRemoved(tcur);
    retireOrDeleteCursor(tcur);
}

// Keeps the cursor ids of registered and retired cursors at 0..maxCursorID.
void TuioServer::retireOrDeleteCursor(TuioCursor* tcur) {
    int32_t cursorID = tcur->getCursorID();
    if (cursorID < maxCursorID) {
        freeCursorList.push_back(tcur);
        return;
    }
    // Above the maximum is a cursor numbered elsewhere: nobody else would delete it.
    delete tcur;
    if (cursorID > maxCursorID) return;

    maxCursorID = -1;
    if (cursorList.empty()) {
        for (TuioCursor* retired : freeCursorList) delete retired;
        freeCursorList.clear();
        return;
    }
    for (const TuioCursor* registered : cursorList) maxCursorID = std::max(maxCursorID, registered->getCursorID());
    freeCursorList.remove_if([this](TuioCursor* retired) {
        if (retired->getCursorID() <= maxCursorID) return false;
        delete retired;
        return true;
    });
}

void TuioServer::addExternalTuioCursor(TuioCursor* tcur) {
    Lock lock(registryMutex);
    if (!tcur) return;
    cursorList.push_back(tcur);
    cursorsChanged = true;
    if (verbose) printAdded(tcur);
}

void TuioServer::updateExternalTuioCursor(TuioCursor* tcur) {
    Lock lock(registryMutex);
    if (!tcur) return;
    cursorsChanged = true;
    if (verbose && tcur->isMoving()) printSet(tcur);
}

void TuioServer::removeExternalTuioCursor(TuioCursor* tcur) {
    Lock lock(registryMutex);
    if (!tcur) return;
    cursorList.remove(tcur);
    forgetCreated(tcur);  // the caller takes over one that the sender created
    cursorsChanged = true;
    if (verbose) printRemoved(tcur);
}

template <class Entity>
Entity* TuioServer::registerCreated(std::list<Entity*>& entities, std::unique_ptr<Entity> entity) {
    entities.push_back(entity.get());
    try {
        createdEntities.insert(entity.get());
    } catch (...) {
        entities.pop_back();
        throw;
    }
    return entity.release();
}

// ---- lookups ----

TuioObject* TuioServer::getTuioObject(long sessionID) {
    Lock lock(registryMutex);
    return withSessionID(objectList, sessionID);
}

TuioCursor* TuioServer::getTuioCursor(long sessionID) {
    Lock lock(registryMutex);
    return withSessionID(cursorList, sessionID);
}

TuioObject* TuioServer::getClosestTuioObject(float x, float y) {
    Lock lock(registryMutex);
    return closest(objectList, x, y);
}

TuioCursor* TuioServer::getClosestTuioCursor(float x, float y) {
    Lock lock(registryMutex);
    return closest(cursorList, x, y);
}

std::list<TuioObject*> TuioServer::getTuioObjects() {
    Lock lock(registryMutex);
    return objectList;
}

std::list<TuioCursor*> TuioServer::getTuioCursors() {
    Lock lock(registryMutex);
    return cursorList;
}

std::list<TuioObject*> TuioServer::getUntouchedObjects() {
    Lock lock(registryMutex);
    std::list<TuioObject*> untouched;
    for (TuioObject* tobj : objectList)
        if (!isTouched(tobj)) untouched.push_back(tobj);
    return untouched;
}

std::list<TuioCursor*> TuioServer::getUntouchedCursors() {
    Lock lock(registryMutex);
    std::list<TuioCursor*> untouched;
    for (TuioCursor* tcur : cursorList)
        if (!isTouched(tcur)) untouched.push_back(tcur);
    return untouched;
}

// ---- bulk operations ----

void TuioServer::stopUntouchedMovingObjects() {
    Lock lock(registryMutex);
    for (TuioObject* tobj : objectList) {
        if (isTouched(tobj) || !tobj->isMoving()) continue;
        tobj->stop(frameTime);
        objectsChanged = true;
        if (verbose) printSet(tobj);
    }
}

void TuioServer::stopUntouchedMovingCursors() {
    Lock lock(registryMutex);
    for (TuioCursor* tcur : cursorList) {
        if (isTouched(tcur) || !tcur->isMoving()) continue;
        tcur->stop(frameTime);
        cursorsChanged = true;
        if (verbose) printSet(tcur);
    }
}

// Each removal starts the search again at the head, as a removal takes every
// entry of the entity out of the list.
void TuioServer::removeUntouchedStoppedObjects() {
    Lock lock(registryMutex);
    auto resting = [this](const TuioObject* tobj) { return !isTouched(tobj) && !tobj->isMoving(); };
    for (auto it = std::find_if(objectList.begin(), objectList.end(), resting); it != objectList.end();
         it = std::find_if(objectList.begin(), objectList.end(), resting))
        removeTuioObject(*it);
}

void TuioServer::removeUntouchedStoppedCursors() {
    Lock lock(registryMutex);
    auto resting = [this](const TuioCursor* tcur) { return !isTouched(tcur) && !tcur->isMoving(); };
    for (auto it = std::find_if(cursorList.begin(), cursorList.end(), resting); it != cursorList.end();
         it = std::find_if(cursorList.begin(), cursorList.end(), resting))
        removeTuioCursor(*it);
}

// ---- periodic full state ----

void TuioServer::enablePeriodicMessages(int interval) {
    std::lock_guard<std::mutex> lock(periodicMutex);
    if (periodicMessages) return;
    periodicMessages = true;
    // A second is the least interval there is; anything shorter would flood the receiver.
    periodicInterval = std::max(interval, 1);
    periodicThreadStarted = pthread_create(&periodicThread, nullptr, ThreadFunc, this) == 0;
    if (!periodicThreadStarted) {
        periodicMessages = false;
        std::cerr << "could not start the periodic thread" << std::endl;
    }
}

void TuioServer::disablePeriodicMessages() {
    {
        std::lock_guard<std::mutex> lock(periodicMutex);
        periodicMessages = false;
    }
    periodicWake.notify_all();
    if (periodicThreadStarted) pthread_join(periodicThread, nullptr);
    periodicThreadStarted = false;
}

void TuioServer::stopPeriodicThread() {
    {
        std::lock_guard<std::mutex> lock(periodicMutex);
        running = false;
    }
    disablePeriodicMessages();
}

// The sleep ends early when periodic messages are switched off or the
// sender goes away, so both can wait for the thread to end.
void TuioServer::sendPeriodically() {
    std::unique_lock<std::mutex> lock(periodicMutex);
    while (running && periodicMessages) {
        lock.unlock();
        sendFullMessages();
        lock.lock();
        periodicWake.wait_for(lock, std::chrono::seconds(periodicInterval),
                              [this] { return !running || !periodicMessages; });
    }
}

void TuioServer::sendFullMessages() {
    Lock lock(registryMutex);
    sendProfile(fullPacket.get(), cursorList, -1, true);
    sendProfile(fullPacket.get(), objectList, -1, true);
}

// ---- bundles ----

template <class Entity>
void TuioServer::sendProfile(osc::OutboundPacketStream* packet, const std::list<Entity*>& entities, long fseq,
                             bool everyEntity) {
    auto carriesSet = [&](const Entity* entity) { return everyEntity || isTouched(entity); };
    bool anySet = std::any_of(entities.begin(), entities.end(), carriesSet);
    if (!packet || !fitsIn(*packet, entities, anySet)) return;
    const std::size_t room = Profile<Entity>::setMessageSize + fseqMessageSize;
    startBundle(*packet, entities);
    for (Entity* entity : entities) {
        if (!carriesSet(entity)) continue;
        if (packet->Capacity() - packet->Size() < room) {
            closeBundle(*packet, Profile<Entity>::address, fseq);
            send(*packet);
            startBundle(*packet, entities);
        }
        Profile<Entity>::writeSet(*packet, entity);
    }
    closeBundle(*packet, Profile<Entity>::address, fseq);
    send(*packet);
}

template <class Entity>
void TuioServer::sendKeepAlive(const std::list<Entity*>& entities) {
    if (!framePacket || !fitsIn(*framePacket, entities, false)) return;
    startBundle(*framePacket, entities);
    closeBundle(*framePacket, Profile<Entity>::address, frameID);
    send(*framePacket);
}

void TuioServer::sendEmptyCursorBundle() {
    if (!framePacket) return;
    startBundle(*framePacket, std::list<TuioCursor*>());
    closeBundle(*framePacket, Profile<TuioCursor>::address, -1);
    send(*framePacket);
}

void TuioServer::sendEmptyObjectBundle() {
    if (!framePacket) return;
    startBundle(*framePacket, std::list<TuioObject*>());
    closeBundle(*framePacket, Profile<TuioObject>::address, -1);
    send(*framePacket);
}

template <class Entity>
bool TuioServer::fitsIn(const osc::OutboundPacketStream& packet, const std::list<Entity*>& entities,
                        bool withSet) {
    std::size_t needed = bundleHeaderSize + aliveMessageSize(entities.size()) +
                         (withSet ? Profile<Entity>::setMessageSize : 0) + fseqMessageSize;
    bool& reported = overflowReportedFor(entities);
    if (needed <= packet.Capacity()) {
        reported = false;
        return true;
    }
    if (!reported)
        std::cerr << "dropping " << Profile<Entity>::noun << " bundles: " << entities.size() << " "
                  << Profile<Entity>::noun << "s do not fit into a " << packet.Capacity() << "-byte packet"
                  << std::endl;
    reported = true;
    return false;
}

// One bundle, one datagram; a failed send is not noticed.
void TuioServer::send(const osc::OutboundPacketStream& packet) {
    if (transmitSocket) transmitSocket->Send(packet.Data(), packet.Size());
}

// ---- switches ----

void TuioServer::setVerbose(bool on) {
    Lock lock(registryMutex);
    verbose = on;
}

void TuioServer::setFullUpdate(bool on) {
    Lock lock(registryMutex);
    fullUpdate = on;
}

void TuioServer::lockRegistry() { registryMutex.lock(); }

void TuioServer::unlockRegistry() { registryMutex.unlock(); }

}  // namespace TUIO
