#include "TuioServer.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// Size field, address, ",ss", "source" and the padded name; 0 for none.
std::size_t sourceMessageSize(const std::string& source) {
    return source.empty() ? 0 : 4 + 12 + 4 + 8 + (source.size() + 1 + 3) / 4 * 4;
}

// What differs between the profiles on the wire: the address, the set
// message, and for a numbered profile the id the sender hands out.
template <class Entity>
struct Format;

template <>
struct Format<TuioCursor> {
    static constexpr const char* address = "/tuio/2Dcur";
    static constexpr const char* noun = "cursor";
    static constexpr std::size_t setMessageSize = 56;
    static constexpr bool numbered = true;
    static int32_t idOf(const TuioCursor* tcur) { return tcur->getCursorID(); }

    static void writeSet(osc::OutboundPacketStream& packet, const TuioCursor* tcur) {
        packet << osc::BeginMessage(address) << "set" << osc::int32(tcur->getSessionID()) << tcur->getX()
               << tcur->getY() << tcur->getXSpeed() << tcur->getYSpeed() << tcur->getMotionAccel()
               << osc::EndMessage;
    }
};

template <>
struct Format<TuioObject> {
    static constexpr const char* address = "/tuio/2Dobj";
    static constexpr const char* noun = "object";
    static constexpr std::size_t setMessageSize = 76;
    static constexpr bool numbered = false;

    static void writeSet(osc::OutboundPacketStream& packet, const TuioObject* tobj) {
        packet << osc::BeginMessage(address) << "set" << osc::int32(tobj->getSessionID())
               << osc::int32(tobj->getSymbolID()) << tobj->getX() << tobj->getY() << tobj->getAngle()
               << tobj->getXSpeed() << tobj->getYSpeed() << tobj->getRotationSpeed() << tobj->getMotionAccel()
               << tobj->getRotationAccel() << osc::EndMessage;
    }
};

template <>
struct Format<TuioBlob> {
    static constexpr const char* address = "/tuio/2Dblb";
    static constexpr const char* noun = "blob";
    static constexpr std::size_t setMessageSize = 84;
    static constexpr bool numbered = true;
    static int32_t idOf(const TuioBlob* tblb) { return tblb->getBlobID(); }

    static void writeSet(osc::OutboundPacketStream& packet, const TuioBlob* tblb) {
        packet << osc::BeginMessage(address) << "set" << osc::int32(tblb->getSessionID()) << tblb->getX()
               << tblb->getY() << tblb->getAngle() << tblb->getWidth() << tblb->getHeight() << tblb->getArea()
               << tblb->getXSpeed() << tblb->getYSpeed() << tblb->getRotationSpeed() << tblb->getMotionAccel()
               << tblb->getRotationAccel() << osc::EndMessage;
    }
};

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

void printAdded(const TuioBlob* tblb) {
    std::cout << "add blb " << tblb->getBlobID() << " (" << tblb->getSessionID() << ") " << double(tblb->getX())
              << " " << double(tblb->getY()) << " " << double(tblb->getAngle()) << " " << double(tblb->getWidth())
              << " " << double(tblb->getHeight()) << " " << double(tblb->getArea()) << std::endl;
}

void printSet(const TuioBlob* tblb) {
    std::cout << "set blb " << tblb->getBlobID() << " (" << tblb->getSessionID() << ") " << double(tblb->getX())
              << " " << double(tblb->getY()) << " " << double(tblb->getAngle()) << " " << double(tblb->getWidth())
              << " " << double(tblb->getHeight()) << " " << double(tblb->getArea()) << " "
              << double(tblb->getXSpeed()) << " " << double(tblb->getYSpeed()) << " "
              << double(tblb->getRotationSpeed()) << " " << double(tblb->getMotionAccel()) << " "
              << double(tblb->getRotationAccel()) << std::endl;
}

void printRemoved(const TuioBlob* tblb) {
    std::cout << "del blb " << tblb->getBlobID() << " (" << tblb->getSessionID() << ")" << std::endl;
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

// The dotted IPv4 address that datagrams to the receiver leave from, as a
// UDP socket connected to it sees it; empty when the system does not say.
// (oscpack's socket keeps its descriptor to itself, so a probe socket of
// the same kind takes the same route.)
std::string localAddressTowards(uint32_t address, int port) {
    int probe = socket(AF_INET, SOCK_DGRAM, 0);
    if (probe < 0) return "";
    sockaddr_in receiver{};
    receiver.sin_family = AF_INET;
    receiver.sin_addr.s_addr = htonl(address);
    receiver.sin_port = htons(uint16_t(port));
    sockaddr_in local{};
    socklen_t length = sizeof local;
    char text[INET_ADDRSTRLEN] = "";
    if (connect(probe, reinterpret_cast<const sockaddr*>(&receiver), sizeof receiver) != 0 ||
        getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        !inet_ntop(AF_INET, &local.sin_addr, text, sizeof text))
        text[0] = '\0';
    close(probe);
    return text;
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
    // seconds start low, so the first unchanged commit announces the profiles.
    frameTime = TuioTime(long(TuioTime::getSessionTime().getSeconds()));
    forEachProfile([this](auto& profile) { profile.lastKeepAlive = frameTime.getSeconds(); });
    // Cursors and objects are on the wire from the start, blobs from the first blob on.
    cursors.inUse = objects.inUse = true;

    forEachProfile([this](const auto& profile) { sendEmptyBundle(profile); });
    running = true;
}

// Sets up socket and packets together: afterwards all are present or none.
void TuioServer::openSocket(const char* host, int port, std::size_t size) {
    // The socket layer would keep only the low 16 bits of any other number.
    if (port < 0 || port > 65535) {
        std::cout << "could not send to UDP port " << port << std::endl;
        return;
    }
    uint32_t address = 0;
    if (!host || !resolveIPv4(host, address)) {
        std::cout << "could not resolve host " << (host ? host : "(none)") << std::endl;
        return;
    }
    try {
        auto socket = std::make_unique<UdpTransmitSocket>(IpEndpointName(address, port));
        receiverAddress = address;
        receiverPort = port;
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
    forEachProfile([this](const auto& profile) { sendEmptyBundle(profile); });
}

// ---- frames ----

void TuioServer::initFrame(TuioTime ttime) {
    Lock lock(registryMutex);
    frameID += 1;
    frameTime = ttime;
}

void TuioServer::commitFrame() {
    Lock lock(registryMutex);
    forEachProfile([this](auto& profile) { commitProfile(profile); });
}

template <class Entity>
void TuioServer::commitProfile(SenderProfile<Entity>& profile) {
    if (!profile.inUse) return;
    if (profile.changed) {
        sendProfile(framePacket.get(), profile, frameID, fullUpdate);
    } else if (!periodicMessages && profile.lastKeepAlive < frameTime.getSeconds()) {
        profile.lastKeepAlive = frameTime.getSeconds();
        sendKeepAlive(profile);
    }
    profile.changed = false;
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
    return addCreated(objects, std::make_unique<TuioObject>(frameTime, lastSessionID, symbolID, x, y, angle));
}

void TuioServer::updateTuioObject(TuioObject* tobj, float x, float y, float angle) {
    Lock lock(registryMutex);
    updateCreated(objects, tobj, [&] { tobj->update(frameTime, x, y, angle); });
}

void TuioServer::removeTuioObject(TuioObject* tobj) {
    Lock lock(registryMutex);
    removeCreated(objects, tobj);
}

void TuioServer::addExternalTuioObject(TuioObject* tobj) {
    Lock lock(registryMutex);
    addExternal(objects, tobj);
}

void TuioServer::updateExternalTuioObject(TuioObject* tobj) {
    Lock lock(registryMutex);
    updateExternal(objects, tobj);
}

void TuioServer::removeExternalTuioObject(TuioObject* tobj) {
    Lock lock(registryMutex);
    removeExternal(objects, tobj);
}

// ---- cursors ----

TuioCursor* TuioServer::addTuioCursor(float x, float y) {
    Lock lock(registryMutex);
    ++lastSessionID;
    int32_t cursorID = takeID(cursors, x, y);
    return addCreated(cursors, std::make_unique<TuioCursor>(frameTime, lastSessionID, cursorID, x, y));
}

void TuioServer::updateTuioCursor(TuioCursor* tcur, float x, float y) {
    Lock lock(registryMutex);
    updateCreated(cursors, tcur, [&] { tcur->update(frameTime, x, y); });
}

void TuioServer::removeTuioCursor(TuioCursor* tcur) {
    Lock lock(registryMutex);
    removeCreated(cursors, tcur);
}

void TuioServer::addExternalTuioCursor(TuioCursor* tcur) {
    Lock lock(registryMutex);
    addExternal(cursors, tcur);
}

void TuioServer::updateExternalTuioCursor(TuioCursor* tcur) {
    Lock lock(registryMutex);
    updateExternal(cursors, tcur);
}

void TuioServer::removeExternalTuioCursor(TuioCursor* tcur) {
    Lock lock(registryMutex);
    removeExternal(cursors, tcur);
}

// ---- blobs ----

TuioBlob* TuioServer::addTuioBlob(float x, float y, float angle, float width, float height, float area) {
    Lock lock(registryMutex);
    ++lastSessionID;
    int32_t blobID = takeID(blobs, x, y);
    return addCreated(blobs,
                      std::make_unique<TuioBlob>(frameTime, lastSessionID, blobID, x, y, angle, width, height, area));
}

void TuioServer::updateTuioBlob(TuioBlob* tblb, float x, float y, float angle, float width, float height,
                                float area) {
    Lock lock(registryMutex);
    updateCreated(blobs, tblb, [&] { tblb->update(frameTime, x, y, angle, width, height, area); });
}

void TuioServer::removeTuioBlob(TuioBlob* tblb) {
    Lock lock(registryMutex);
    removeCreated(blobs, tblb);
}

void TuioServer::addExternalTuioBlob(TuioBlob* tblb) {
    Lock lock(registryMutex);
    addExternal(blobs, tblb);
}

void TuioServer::updateExternalTuioBlob(TuioBlob* tblb) {
    Lock lock(registryMutex);
    updateExternal(blobs, tblb);
}

void TuioServer::removeExternalTuioBlob(TuioBlob* tblb) {
    Lock lock(registryMutex);
    removeExternal(blobs, tblb);
}

// ---- registry operations of every profile ----

template <class Entity>
Entity* TuioServer::addCreated(SenderProfile<Entity>& profile, std::unique_ptr<Entity> entity) {
    profile.entities.push_back(entity.get());
    profile.inUse = profile.changed = true;
    if (verbose) printAdded(entity.get());
    return entity.release();
}

// An entity is updated once per frame: a second update in the same frame,
// or one in the frame that added it, changes nothing.
template <class Entity, class Update>
void TuioServer::updateCreated(SenderProfile<Entity>& profile, Entity* entity, Update update) {
    if (!entity || isTouched(entity)) return;
    update();
    profile.changed = true;
    if (verbose && entity->isMoving()) printSet(entity);
}

template <class Entity>
void TuioServer::removeCreated(SenderProfile<Entity>& profile, Entity* entity) {
    if (!entity) return;
    profile.entities.remove(entity);
    entity->remove(frameTime);
    profile.changed = true;
    if (verbose) printRemoved(entity);
    if constexpr (Format<Entity>::numbered)
        retireOrDelete(profile, entity);
    else
        delete entity;
}

template <class Entity>
void TuioServer::addExternal(SenderProfile<Entity>& profile, Entity* entity) {
    if (!entity) return;
    profile.entities.push_back(entity);
    profile.inUse = profile.changed = true;
    if (verbose) printAdded(entity);
}

template <class Entity>
void TuioServer::updateExternal(SenderProfile<Entity>& profile, Entity* entity) {
    if (!entity) return;
    profile.changed = true;
    if (verbose && entity->isMoving()) printSet(entity);
}

// Taking out an entity that the sender created hands it to the caller.
template <class Entity>
void TuioServer::removeExternal(SenderProfile<Entity>& profile, Entity* entity) {
    if (!entity) return;
    profile.entities.remove(entity);
    profile.changed = true;
    if (verbose) printRemoved(entity);
}

template <class Entity>
std::list<Entity*> TuioServer::untouched(const SenderProfile<Entity>& profile) const {
    std::list<Entity*> result;
    for (Entity* entity : profile.entities)
        if (!isTouched(entity)) result.push_back(entity);
    return result;
}

template <class Entity>
void TuioServer::stopUntouchedMoving(SenderProfile<Entity>& profile) {
    for (Entity* entity : profile.entities) {
        if (isTouched(entity) || !entity->isMoving()) continue;
        entity->stop(frameTime);
        profile.changed = true;
        if (verbose) printSet(entity);
    }
}

// Each removal starts the search again at the head, as a removal takes every
// entry of the entity out of the list.
template <class Entity>
void TuioServer::removeUntouchedStopped(SenderProfile<Entity>& profile) {
    auto resting = [this](const Entity* entity) { return !isTouched(entity) && !entity->isMoving(); };
    std::list<Entity*>& entities = profile.entities;
    for (auto it = std::find_if(entities.begin(), entities.end(), resting); it != entities.end();
         it = std::find_if(entities.begin(), entities.end(), resting))
        removeCreated(profile, *it);
}

// Of the retired entities the nearest gives its id, the earliest of equals.
template <class Entity>
int32_t TuioServer::takeID(SenderProfile<Entity>& profile, float x, float y) {
    int32_t registered = int32_t(profile.entities.size());
    if (profile.maxID < registered || profile.retired.empty()) {
        profile.maxID = registered;
        return registered;
    }
    auto nearest = profile.retired.begin();
    for (auto it = profile.retired.begin(); it != profile.retired.end(); ++it)
        if ((*it)->getDistance(x, y) < (*nearest)->getDistance(x, y)) nearest = it;
    int32_t id = Format<Entity>::idOf(*nearest);
    delete *nearest;
    profile.retired.erase(nearest);
    return id;
}

// Keeps the ids of registered and retired entities at 0..maxID.
template <class Entity>
void TuioServer::retireOrDelete(SenderProfile<Entity>& profile, Entity* entity) {
    int32_t id = Format<Entity>::idOf(entity);
    if (id < profile.maxID) {
        profile.retired.push_back(entity);
        return;
    }
    // Above the maximum is an entity numbered elsewhere: nobody else would delete it.
    delete entity;
    if (id > profile.maxID) return;

    profile.maxID = -1;
    if (profile.entities.empty()) {
        for (Entity* retired : profile.retired) delete retired;
        profile.retired.clear();
        return;
    }
    for (const Entity* registered : profile.entities)
        profile.maxID = std::max(profile.maxID, Format<Entity>::idOf(registered));
    int32_t maxID = profile.maxID;
    profile.retired.remove_if([maxID](Entity* retired) {
        if (Format<Entity>::idOf(retired) <= maxID) return false;
        delete retired;
        return true;
    });
}

// ---- lookups ----

TuioObject* TuioServer::getTuioObject(long sessionID) {
    Lock lock(registryMutex);
    return withSessionID(objects.entities, sessionID);
}

TuioCursor* TuioServer::getTuioCursor(long sessionID) {
    Lock lock(registryMutex);
    return withSessionID(cursors.entities, sessionID);
}

TuioBlob* TuioServer::getTuioBlob(long sessionID) {
    Lock lock(registryMutex);
    return withSessionID(blobs.entities, sessionID);
}

TuioObject* TuioServer::getClosestTuioObject(float x, float y) {
    Lock lock(registryMutex);
    return closest(objects.entities, x, y);
}

TuioCursor* TuioServer::getClosestTuioCursor(float x, float y) {
    Lock lock(registryMutex);
    return closest(cursors.entities, x, y);
}

TuioBlob* TuioServer::getClosestTuioBlob(float x, float y) {
    Lock lock(registryMutex);
    return closest(blobs.entities, x, y);
}

std::list<TuioObject*> TuioServer::getTuioObjects() {
    Lock lock(registryMutex);
    return objects.entities;
}

std::list<TuioCursor*> TuioServer::getTuioCursors() {
    Lock lock(registryMutex);
    return cursors.entities;
}

std::list<TuioBlob*> TuioServer::getTuioBlobs() {
    Lock lock(registryMutex);
    return blobs.entities;
}

std::list<TuioObject*> TuioServer::getUntouchedObjects() {
    Lock lock(registryMutex);
    return untouched(objects);
}

std::list<TuioCursor*> TuioServer::getUntouchedCursors() {
    Lock lock(registryMutex);
    return untouched(cursors);
}

std::list<TuioBlob*> TuioServer::getUntouchedBlobs() {
    Lock lock(registryMutex);
    return untouched(blobs);
}

// ---- bulk operations ----

void TuioServer::stopUntouchedMovingObjects() {
    Lock lock(registryMutex);
    stopUntouchedMoving(objects);
}

void TuioServer::stopUntouchedMovingCursors() {
    Lock lock(registryMutex);
    stopUntouchedMoving(cursors);
}

void TuioServer::stopUntouchedMovingBlobs() {
    Lock lock(registryMutex);
    stopUntouchedMoving(blobs);
}

void TuioServer::removeUntouchedStoppedObjects() {
    Lock lock(registryMutex);
    removeUntouchedStopped(objects);
}

void TuioServer::removeUntouchedStoppedCursors() {
    Lock lock(registryMutex);
    removeUntouchedStopped(cursors);
}

void TuioServer::removeUntouchedStoppedBlobs() {
    Lock lock(registryMutex);
    removeUntouchedStopped(blobs);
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
    forEachProfile([this](auto& profile) {
        if (profile.inUse) sendProfile(fullPacket.get(), profile, -1, true);
    });
}

// ---- bundles ----

template <class Entity>
void TuioServer::sendProfile(osc::OutboundPacketStream* packet, SenderProfile<Entity>& profile, long fseq,
                             bool everyEntity) {
    const std::list<Entity*>& entities = profile.entities;
    auto carriesSet = [&](const Entity* entity) { return everyEntity || isTouched(entity); };
    bool anySet = std::any_of(entities.begin(), entities.end(), carriesSet);
    if (!packet || !fitsIn(*packet, profile, anySet)) return;
    const std::size_t room = Format<Entity>::setMessageSize + fseqMessageSize;
    startBundle(*packet, entities);
    for (Entity* entity : entities) {
        if (!carriesSet(entity)) continue;
        if (packet->Capacity() - packet->Size() < room) {
            closeBundle(*packet, Format<Entity>::address, fseq);
            send(*packet);
            startBundle(*packet, entities);
        }
        Format<Entity>::writeSet(*packet, entity);
    }
    closeBundle(*packet, Format<Entity>::address, fseq);
    send(*packet);
}

template <class Entity>
void TuioServer::sendKeepAlive(SenderProfile<Entity>& profile) {
    if (!framePacket || !fitsIn(*framePacket, profile, false)) return;
    startBundle(*framePacket, profile.entities);
    closeBundle(*framePacket, Format<Entity>::address, frameID);
    send(*framePacket);
}

template <class Entity>
void TuioServer::sendEmptyBundle(const SenderProfile<Entity>& profile) {
    if (!framePacket || !profile.inUse) return;
    startBundle(*framePacket, std::list<Entity*>());
    closeBundle(*framePacket, Format<Entity>::address, -1);
    send(*framePacket);
}

template <class Entity>
void TuioServer::startBundle(osc::OutboundPacketStream& packet, const std::list<Entity*>& entities) {
    packet.Clear();
    packet << osc::BeginBundleImmediate;
    if (!source.empty())
        packet << osc::BeginMessage(Format<Entity>::address) << "source" << source.c_str() << osc::EndMessage;
    packet << osc::BeginMessage(Format<Entity>::address) << "alive";
    for (const Entity* entity : entities) packet << osc::int32(entity->getSessionID());
    packet << osc::EndMessage;
}

template <class Entity>
bool TuioServer::fitsIn(const osc::OutboundPacketStream& packet, SenderProfile<Entity>& profile, bool withSet) {
    std::size_t count = profile.entities.size();
    std::size_t needed = bundleHeaderSize + sourceMessageSize(source) + aliveMessageSize(count) +
                         (withSet ? Format<Entity>::setMessageSize : 0) + fseqMessageSize;
    if (needed <= packet.Capacity()) {
        profile.overflowReported = false;
        return true;
    }
    if (!profile.overflowReported)
        std::cerr << "dropping " << Format<Entity>::noun << " bundles: " << count << " " << Format<Entity>::noun
                  << "s do not fit into a " << packet.Capacity() << "-byte packet" << std::endl;
    profile.overflowReported = true;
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

void TuioServer::setSourceName(const char* name) {
    Lock lock(registryMutex);
    source.clear();
    if (!name || !*name) return;
    source = name;
    std::string local = transmitSocket ? localAddressTowards(receiverAddress, receiverPort) : "";
    if (!local.empty()) source += "@" + local;
}

void TuioServer::setFullUpdate(bool on) {
    Lock lock(registryMutex);
    fullUpdate = on;
}

void TuioServer::lockRegistry() { registryMutex.lock(); }

void TuioServer::unlockRegistry() { registryMutex.unlock(); }

}  // namespace TUIO
