#include "TuioClient.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "ip/UdpSocket.h"

namespace TUIO {

namespace {

const char* const objectProfile = "/tuio/2Dobj";
const char* const cursorProfile = "/tuio/2Dcur";

// Where oscpack finds the end of an OSC string that starts at p: after the
// first 4-byte word whose last byte is NUL, or one word on when the string
// is empty. Null when the string is not terminated before end.
const char* paddedStringEnd(const char* p, const char* end) {
    if (end - p < 4) return nullptr;
    if (*p == '\0') return p + 4;
    for (p += 3; p < end; p += 4)
        if (*p == '\0') return p + 1;
    return nullptr;
}

uint32_t bigEndian32(const char* p) {
    auto byte = [p](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(p[i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// Debian's oscpack reads a blob's size even when the message ends before it
// and accepts a blob that runs past the end of its message. The arguments
// are walked here first, as oscpack lays them out, and a blob whose size
// field or data does not fit in the message is refused before oscpack
// parses it. Well-formed blobs pass; anything else malformed (an unknown
// tag, a string without its end) stops the walk and is left to oscpack.
void rejectTruncatedBlobs(const char* message, osc::int32 size) {
    const char* end = message + size;
    const char* tags = paddedStringEnd(message, end);
    if (tags == nullptr || tags == end || *tags != ',') return;
    const char* argument = paddedStringEnd(tags, end);
    for (const char* tag = tags + 1; tag < end && *tag != '\0'; ++tag) {
        if (argument == nullptr) return;
        std::size_t left = static_cast<std::size_t>(end - argument);
        switch (*tag) {
            case osc::BLOB_TYPE_TAG: {
                uint64_t blobSize = left < 4 ? 0 : bigEndian32(argument);
                if (left < 4 || blobSize > left - 4) throw osc::MalformedMessageException("blob arguments are not accepted");
                argument += 4 + ((blobSize + 3) & ~uint64_t(3));
                if (argument > end) throw osc::MalformedMessageException("blob arguments are not accepted");
                break;
            }
            case osc::INT32_TYPE_TAG:
            case osc::FLOAT_TYPE_TAG:
            case osc::CHAR_TYPE_TAG:
            case osc::RGBA_COLOR_TYPE_TAG:
            case osc::MIDI_MESSAGE_TYPE_TAG:
                argument = left < 4 ? nullptr : argument + 4;
                break;
            case osc::INT64_TYPE_TAG:
            case osc::TIME_TAG_TYPE_TAG:
            case osc::DOUBLE_TYPE_TAG:
                argument = left < 8 ? nullptr : argument + 8;
                break;
            case osc::STRING_TYPE_TAG:
            case osc::SYMBOL_TYPE_TAG:
                argument = paddedStringEnd(argument, end);
                break;
            case osc::TRUE_TYPE_TAG:
            case osc::FALSE_TYPE_TAG:
            case osc::NIL_TYPE_TAG:
            case osc::INFINITUM_TYPE_TAG:
            case osc::ARRAY_BEGIN_TYPE_TAG:
            case osc::ARRAY_END_TYPE_TAG:
                break;
            default:
                return;
        }
    }
}

// oscpack steps from one bundle element to the next by adding the element's
// 32-bit size to the 4 bytes of the size field in 32-bit arithmetic, so a
// size of 0xfffffffc wraps to a step of 0 and its bundle parser never
// returns: one 20-byte datagram would hang the receive loop for good. The
// element chain is walked here first, as oscpack walks it but without the
// wrap, and an element that runs past the bundle's end is refused with the
// text oscpack gives for one that does not wrap.
void rejectOverlongElements(const char* bundle, osc::int32 size) {
    // A bundle oscpack refuses for its size or header is left to oscpack.
    if (size < 16 || size % 4 != 0 || std::memcmp(bundle, "#bundle", 8) != 0) return;
    const char* end = bundle + size;
    for (const char* element = bundle + 16; end - element >= 4;) {
        uint64_t elementSize = bigEndian32(element);
        if (elementSize % 4 != 0) return;
        if (elementSize > static_cast<uint64_t>(end - element - 4))
            throw osc::MalformedBundleException("packet too short for bundle element");
        element += 4 + elementSize;
    }
}

// A tracked list's index: each entity's place in the list by session id.
template <class Entity>
using SessionIndex = std::unordered_map<int32_t, typename std::list<Entity*>::iterator>;

template <class Index>
typename Index::mapped_type::value_type findTracked(const Index& index, int32_t sessionId) {
    auto found = index.find(sessionId);
    return found == index.end() ? nullptr : *found->second;
}

template <class Entity>
void track(std::list<Entity*>& list, SessionIndex<Entity>& index, Entity* entity) {
    index.emplace(entity->getSessionID(), list.insert(list.end(), entity));
}

template <class Entity>
void untrack(std::list<Entity*>& list, SessionIndex<Entity>& index, Entity* entity) {
    auto found = index.find(entity->getSessionID());
    if (found == index.end()) return;
    list.erase(found->second);
    index.erase(found);
}

// Records a pending entry; beyond the frame's bound the entry is dropped,
// with one line for the frame.
template <class Pending>
void recordPending(PendingFrame<Pending>& frame, const Pending& entry, const char* profile) {
    if ((entry.added ? frame.add(entry) : frame.update(entry)) || !frame.firstOverflow()) return;
    std::cerr << "dropping " << profile << " set messages beyond " << PendingFrame<Pending>::maxEntries
              << " in one frame" << std::endl;
}

// Reads the ids of an "alive" into incoming, sorted, so that each tracked
// entity is looked up among them in logarithmic time, and takes them as the
// alive ids when they differ; true when they did. Ids are kept as far as
// they were read: a bad id leaves the ones before it.
bool readAliveIds(osc::ReceivedMessageArgumentStream& args, std::vector<int32_t>& incoming,
                  std::vector<int32_t>& alive) {
    incoming.clear();
    auto adopt = [&] {
        if (!std::is_sorted(incoming.begin(), incoming.end())) std::sort(incoming.begin(), incoming.end());
        if (incoming == alive) return false;
        alive.swap(incoming);
        return true;
    };
    try {
        while (!args.Eos()) {
            osc::int32 sessionId;
            args >> sessionId;
            incoming.push_back(sessionId);
        }
    } catch (const osc::Exception&) {
        adopt();
        throw;
    }
    return adopt();
}

// Gives back storage that a burst grew far beyond what recent frames used.
template <class Value>
void trimStorage(std::vector<Value>& values, RecentPeak& recentPeak) {
    std::size_t peak = recentPeak.note(values.size());
    if (!RecentPeak::oversized(values.capacity(), peak)) return;
    std::vector<Value> kept(values.begin(), values.end());
    kept.reserve(peak);
    values.swap(kept);
}

template <class Index>
void trimIndex(Index& index) {
    if (RecentPeak::oversized(index.bucket_count(), index.size())) index.rehash(0);
}

bool isAlive(const std::vector<int32_t>& sortedIds, int32_t sessionId) {
    return std::binary_search(sortedIds.begin(), sortedIds.end(), sessionId);
}

// A position that changed on an axis whose sent speed is 0 means the sender
// sends no motion: derive it from the path instead.
template <class Pending>
bool needsDerivedMotion(const Pending& entry, const TuioContainer& tracked) {
    return (entry.x != tracked.getX() && entry.xSpeed == 0) || (entry.y != tracked.getY() && entry.ySpeed == 0);
}

template <class Entity>
void deleteAll(std::list<Entity*>& list) {
    for (Entity* entity : list) delete entity;
    list.clear();
}

// A UDP socket bound to 127.0.0.1 at a port the system picks; -1 when
// there is none. port is set to the bound port.
int loopbackSocket(int& port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Asks the system for a free UDP port on every local address.
int chooseFreePort() {
    int probe = socket(AF_INET, SOCK_DGRAM, 0);
    if (probe < 0) throw std::runtime_error("no socket for choosing a port");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    bool found = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    close(probe);
    if (!found) throw std::runtime_error("no free port");
    return ntohs(address.sin_port);
}

}  // namespace

void* ClientThreadFunc(void* client) {
    static_cast<TuioClient*>(client)->runReceiveLoop();
    return nullptr;
}

TuioClient::TuioClient(int port) { bindSocket(port); }

TuioClient::~TuioClient() {
    disconnect();
    deleteAll(objectList);
    deleteAll(cursorList);
    delete receiveSocket;
    if (wakeSocket >= 0) close(wakeSocket);
}

void TuioClient::bindSocket(int port) {
    try {
        // The socket layer would silently truncate any other number.
        if (port < 0 || port > 65535) throw std::out_of_range("not a UDP port");
        int chosenPort = port == 0 ? chooseFreePort() : port;
        auto socket = std::make_unique<UdpListeningReceiveSocket>(
            IpEndpointName(IpEndpointName::ANY_ADDRESS, chosenPort), this);
        if (!socket->IsBound()) return;
        openWakeSocket();
        receiveBuffer.resize(largestDatagram);
        receiveSocket = socket.release();
        boundPort = chosenPort;
        std::cout << "listening to TUIO messages on UDP port " << boundPort << std::endl;
    } catch (const std::exception&) {
        std::cerr << "could not bind to UDP port " << port << std::endl;
    }
}

void TuioClient::openWakeSocket() {
    wakeSocket = loopbackSocket(wakePort);
    if (wakeSocket < 0) throw std::runtime_error("no socket for waking the receive loop");
}

void TuioClient::connect(bool blocking) {
    if (receiveSocket == nullptr || connected) return;
    joinEndedThread();
    TuioTime::initSession();
    frameTime = TuioTime();
    {
        std::lock_guard<std::mutex> lock(loopMutex);
        this->blocking = blocking;
        loopRunning = true;
    }
    stopRequested = false;
    connected = true;
    if (blocking) {
        runReceiveLoop();
        return;
    }
    threadStarted = pthread_create(&receiveThread, nullptr, ClientThreadFunc, this) == 0;
    if (!threadStarted) {
        std::lock_guard<std::mutex> lock(loopMutex);
        loopRunning = false;
    }
}

void TuioClient::disconnect() {
    if (!connected) {
        joinEndedThread();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(loopMutex);
        if (loopRunning && loopThread == std::this_thread::get_id()) {
            // A callback on the loop's own thread: the loop would wait for itself.
            stopRequested = true;
            stoppedFromCallback = true;
            return;
        }
    }
    stopReceiveLoop();
    releaseStore();
    connected = false;
}

// Joins a receive thread whose loop a callback stopped.
void TuioClient::joinEndedThread() {
    if (blocking || !threadStarted) return;
    pthread_join(receiveThread, nullptr);
    threadStarted = false;
}

bool TuioClient::isConnected() const { return connected; }

// oscpack's own loop (Run) reads every datagram into a 4098-byte buffer and
// hands on what fits, so each longer datagram would be lost as malformed,
// although a sender may fill one up to the largest UDP payload. This loop
// reads each datagram whole, one at a time, in arrival order.
void TuioClient::runReceiveLoop() {
    {
        std::lock_guard<std::mutex> lock(loopMutex);
        loopThread = std::this_thread::get_id();
    }
    stoppedFromCallback = false;
    while (!stopRequested) {
        // A failed read returns 0 and leaves the sender unset.
        IpEndpointName sender;
        std::size_t size = receiveSocket->ReceiveFrom(sender, receiveBuffer.data(), receiveBuffer.size());
        if (stopRequested) break;
        if (size > 0 || (sender.port != IpEndpointName::ANY_PORT && !isWakeUp(sender)))
            ProcessPacket(receiveBuffer.data(), static_cast<int>(size), sender);
    }
    if (stoppedFromCallback) {
        releaseStore();
        connected = false;
    }
    std::lock_guard<std::mutex> lock(loopMutex);
    loopRunning = false;
    loopThread = std::thread::id();
    loopEnded.notify_all();
}

bool TuioClient::isWakeUp(const IpEndpointName& sender) const {
    return sender.address == 0x7f000001 && sender.port == wakePort;
}

// Waits until the loop has ended, so no datagram is processed from here on.
// The loop may be waiting for a datagram, so one is sent to wake it; the
// wake-up is repeated, less often as time goes by, in case one is lost.
void TuioClient::stopReceiveLoop() {
    stopRequested = true;
    std::unique_lock<std::mutex> lock(loopMutex);
    std::chrono::milliseconds pause(1);
    while (loopRunning) {
        wakeReceiveLoop();
        loopEnded.wait_for(lock, pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
    lock.unlock();
    // Only threaded mode has a thread to wait for, unless starting it failed.
    joinEndedThread();
}

// An empty datagram to the client's own port from its wake socket. When it
// is lost the next repetition tries again.
void TuioClient::wakeReceiveLoop() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(boundPort));
    sendto(wakeSocket, "", 0, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

// Deletes every tracked entity without callbacks. Pending entries stay for
// the first accepted frame after the next connect.
void TuioClient::releaseStore() {
    aliveObjectIds.clear();
    aliveCursorIds.clear();
    objectMembershipChanged = false;
    cursorMembershipChanged = false;
    lockObjectList();
    deleteAll(objectList);
    objectIndex.clear();
    unlockObjectList();
    lockCursorList();
    deleteAll(cursorList);
    cursorIndex.clear();
    cursorIds.clear();
    unlockCursorList();
}

void TuioClient::addTuioListener(TuioListener* listener) { listenerList.push_back(listener); }

void TuioClient::removeTuioListener(TuioListener* listener) { listenerList.remove(listener); }

void TuioClient::lockObjectList() {
    if (connected) objectMutex.lock();
}

void TuioClient::unlockObjectList() {
    if (connected) objectMutex.unlock();
}

void TuioClient::lockCursorList() {
    if (connected) cursorMutex.lock();
}

void TuioClient::unlockCursorList() {
    if (connected) cursorMutex.unlock();
}

std::list<TuioObject*> TuioClient::getTuioObjects() {
    lockObjectList();
    std::list<TuioObject*> copy = objectList;
    unlockObjectList();
    return copy;
}

std::list<TuioCursor*> TuioClient::getTuioCursors() {
    lockCursorList();
    std::list<TuioCursor*> copy = cursorList;
    unlockCursorList();
    return copy;
}

TuioObject* TuioClient::getTuioObject(long sessionId) {
    lockObjectList();
    TuioObject* tobj = findTracked(objectIndex, static_cast<int32_t>(sessionId));
    unlockObjectList();
    return tobj;
}

TuioCursor* TuioClient::getTuioCursor(long sessionId) {
    lockCursorList();
    TuioCursor* tcur = findTracked(cursorIndex, static_cast<int32_t>(sessionId));
    unlockCursorList();
    return tcur;
}

void TuioClient::ProcessPacket(const char* data, int size, const IpEndpointName& remoteEndpoint) {
    try {
        osc::ReceivedPacket packet(data, size);
        if (packet.IsBundle()) {
            rejectOverlongElements(packet.Contents(), packet.Size());
            ProcessBundle(osc::ReceivedBundle(packet), remoteEndpoint);
        } else {
            rejectTruncatedBlobs(packet.Contents(), packet.Size());
            ProcessMessage(osc::ReceivedMessage(packet), remoteEndpoint);
        }
    } catch (const osc::MalformedBundleException& e) {
        std::cerr << "malformed OSC bundle: " << e.what() << std::endl;
    } catch (const osc::MalformedMessageException& e) {
        std::cerr << "malformed OSC message: " << e.what() << std::endl;
    } catch (const osc::MalformedPacketException& e) {
        std::cerr << "malformed OSC packet: " << e.what() << std::endl;
    }
}

// A malformed element ends the walk of this bundle; an enclosing bundle goes
// on with its next element.
void TuioClient::ProcessBundle(const osc::ReceivedBundle& bundle, const IpEndpointName& remoteEndpoint) {
    try {
        for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element) {
            if (element->IsBundle()) {
                rejectOverlongElements(element->Contents(), element->Size());
                ProcessBundle(osc::ReceivedBundle(*element), remoteEndpoint);
            } else {
                rejectTruncatedBlobs(element->Contents(), element->Size());
                ProcessMessage(osc::ReceivedMessage(*element), remoteEndpoint);
            }
        }
    } catch (const osc::MalformedBundleException& e) {
        std::cerr << "malformed OSC bundle: " << e.what() << std::endl;
    } catch (const osc::MalformedMessageException& e) {
        std::cerr << "malformed OSC message: " << e.what() << std::endl;
    }
}

void TuioClient::ProcessMessage(const osc::ReceivedMessage& message, const IpEndpointName&) {
    try {
        bool objects = std::strcmp(message.AddressPattern(), objectProfile) == 0;
        if (!objects && std::strcmp(message.AddressPattern(), cursorProfile) != 0) return;
        osc::ReceivedMessageArgumentStream args = message.ArgumentStream();
        const char* command;
        args >> command;
        if (std::strcmp(command, "set") == 0)
            objects ? processObjectSet(args) : processCursorSet(args);
        else if (std::strcmp(command, "alive") == 0)
            objects ? processObjectAlive(args) : processCursorAlive(args);
        else if (std::strcmp(command, "fseq") == 0)
            objects ? processObjectFseq(args) : processCursorFseq(args);
    } catch (const osc::Exception& e) {
        std::cerr << "error parsing TUIO message: " << message.AddressPattern() << " - " << e.what() << std::endl;
    }
}

bool TuioClient::acceptFrame(int32_t frame) {
    if (frame > 0) {
        if (frame > currentFrame) frameTime = TuioTime::getSessionTime();
        // A jump back by more than 100 frames is a restarted sender, not a late frame.
        if (frame < currentFrame && currentFrame - frame <= 100) return false;
        currentFrame = frame;
        return true;
    }
    // Unsequenced frames close together share one frame time. The milliseconds
    // wrap after about 24 days, so they are subtracted modulo 2^32.
    uint32_t now = static_cast<uint32_t>(TuioTime::getSessionTime().getTotalMilliseconds());
    auto sinceFrame = static_cast<int32_t>(now - static_cast<uint32_t>(frameTime.getTotalMilliseconds()));
    if (sinceFrame > 100) frameTime = TuioTime::getSessionTime();
    return true;
}

// ---- object profile

void TuioClient::processObjectSet(osc::ReceivedMessageArgumentStream& args) {
    osc::int32 sessionId, symbolId;
    float x, y, angle, xSpeed, ySpeed, rotationSpeed, motionAccel, rotationAccel;
    args >> sessionId >> symbolId >> x >> y >> angle >> xSpeed >> ySpeed >> rotationSpeed >> motionAccel >>
        rotationAccel;

    lockObjectList();
    TuioObject* tracked = findTracked(objectIndex, sessionId);
    if (tracked == nullptr) {
        // A new object is added at rest: the message's motion values are dropped.
        recordPending(pendingObjects, {true, sessionId, symbolId, x, y, angle, 0, 0, 0, 0, 0}, objectProfile);
    } else if (x != tracked->getX() || y != tracked->getY() || angle != tracked->getAngle() ||
               xSpeed != tracked->getXSpeed() || ySpeed != tracked->getYSpeed() ||
               rotationSpeed != tracked->getRotationSpeed() || motionAccel != tracked->getMotionAccel() ||
               rotationAccel != tracked->getRotationAccel()) {
        recordPending(pendingObjects,
                      {false, sessionId, tracked->getSymbolID(), x, y, angle, xSpeed, ySpeed, rotationSpeed,
                       motionAccel, rotationAccel},
                      objectProfile);
    }
    unlockObjectList();
}

void TuioClient::processObjectAlive(osc::ReceivedMessageArgumentStream& args) {
    try {
        if (readAliveIds(args, incomingAliveIds, aliveObjectIds)) objectMembershipChanged = true;
    } catch (const osc::Exception&) {
        objectMembershipChanged = true;
        throw;
    }
}

void TuioClient::processObjectFseq(osc::ReceivedMessageArgumentStream& args) {
    osc::int32 frame;
    args >> frame;
    if (acceptFrame(frame))
        commitObjectFrame();
    else
        pendingObjects.clear();
}

// Added and update entries first, in arrival order, then the removals in
// list order.
void TuioClient::commitObjectFrame() {
    if (objectMembershipChanged) markRemovedObjects();
    for (const PendingObject& entry : pendingObjects.all()) {
        if (entry.added)
            addObject(entry);
        else
            updateObject(entry);
    }
    for (TuioObject* tobj : removedObjects) removeObject(tobj);
    for (TuioListener* listener : listenerList) listener->refresh(frameTime);
    pendingObjects.clear();
    if (!removedObjects.empty()) {
        lockObjectList();
        trimIndex(objectIndex);
        unlockObjectList();
    }
    removedObjects.clear();
    trimStorage(removedObjects, removedObjectsPeak);
}

// Marks every tracked object missing from the alive ids as removed and
// collects it for the end of the commit.
void TuioClient::markRemovedObjects() {
    objectMembershipChanged = false;
    lockObjectList();
    for (TuioObject* tobj : objectList) {
        if (isAlive(aliveObjectIds, tobj->getSessionID())) continue;
        tobj->remove(frameTime);
        removedObjects.push_back(tobj);
    }
    unlockObjectList();
}

void TuioClient::addObject(const PendingObject& entry) {
    lockObjectList();
    auto* tobj = new TuioObject(frameTime, entry.sessionId, entry.symbolId, entry.x, entry.y, entry.angle);
    track(objectList, objectIndex, tobj);
    unlockObjectList();
    objectMembershipChanged = true;
    for (TuioListener* listener : listenerList) listener->addTuioObject(tobj);
}

void TuioClient::updateObject(const PendingObject& entry) {
    lockObjectList();
    TuioObject* tobj = findTracked(objectIndex, entry.sessionId);
    if (tobj == nullptr) {
        // Left pending across a reconnect for an object no longer tracked.
        unlockObjectList();
        return;
    }
    if (needsDerivedMotion(entry, *tobj))
        tobj->update(frameTime, entry.x, entry.y, entry.angle);
    else
        tobj->update(frameTime, entry.x, entry.y, entry.angle, entry.xSpeed, entry.ySpeed, entry.rotationSpeed,
                     entry.motionAccel, entry.rotationAccel);
    unlockObjectList();
    for (TuioListener* listener : listenerList) listener->updateTuioObject(tobj);
}

// The object stays listed during its callbacks and is deleted after them.
void TuioClient::removeObject(TuioObject* tobj) {
    tobj->remove(frameTime);
    for (TuioListener* listener : listenerList) listener->removeTuioObject(tobj);
    lockObjectList();
    untrack(objectList, objectIndex, tobj);
    unlockObjectList();
    delete tobj;
}

// ---- cursor profile

void TuioClient::processCursorSet(osc::ReceivedMessageArgumentStream& args) {
    osc::int32 sessionId;
    float x, y, xSpeed, ySpeed, motionAccel;
    args >> sessionId >> x >> y >> xSpeed >> ySpeed >> motionAccel;

    lockCursorList();
    TuioCursor* tracked = findTracked(cursorIndex, sessionId);
    if (tracked == nullptr) {
        recordPending(pendingCursors, {true, sessionId, x, y, 0, 0, 0}, cursorProfile);
    } else if (x != tracked->getX() || y != tracked->getY() || xSpeed != tracked->getXSpeed() ||
               ySpeed != tracked->getYSpeed() || motionAccel != tracked->getMotionAccel()) {
        recordPending(pendingCursors, {false, sessionId, x, y, xSpeed, ySpeed, motionAccel}, cursorProfile);
    }
    unlockCursorList();
}

void TuioClient::processCursorAlive(osc::ReceivedMessageArgumentStream& args) {
    try {
        if (readAliveIds(args, incomingAliveIds, aliveCursorIds)) cursorMembershipChanged = true;
    } catch (const osc::Exception&) {
        cursorMembershipChanged = true;
        throw;
    }
}

void TuioClient::processCursorFseq(osc::ReceivedMessageArgumentStream& args) {
    osc::int32 frame;
    args >> frame;
    if (acceptFrame(frame))
        commitCursorFrame();
    else
        pendingCursors.clear();
}

void TuioClient::commitCursorFrame() {
    if (cursorMembershipChanged) markRemovedCursors();
    for (const PendingCursor& entry : pendingCursors.all()) {
        if (entry.added)
            addCursor(entry);
        else
            updateCursor(entry);
    }
    for (TuioCursor* tcur : removedCursors) removeCursor(tcur);
    for (TuioListener* listener : listenerList) listener->refresh(frameTime);
    pendingCursors.clear();
    if (!removedCursors.empty()) {
        lockCursorList();
        trimIndex(cursorIndex);
        unlockCursorList();
    }
    removedCursors.clear();
    trimStorage(removedCursors, removedCursorsPeak);
}

void TuioClient::markRemovedCursors() {
    cursorMembershipChanged = false;
    lockCursorList();
    for (TuioCursor* tcur : cursorList) {
        if (isAlive(aliveCursorIds, tcur->getSessionID())) continue;
        tcur->remove(frameTime);
        removedCursors.push_back(tcur);
    }
    unlockCursorList();
}

void TuioClient::addCursor(const PendingCursor& entry) {
    lockCursorList();
    int32_t cursorId = cursorIds.take(entry.x, entry.y);
    auto* tcur = new TuioCursor(frameTime, entry.sessionId, cursorId, entry.x, entry.y);
    track(cursorList, cursorIndex, tcur);
    unlockCursorList();
    cursorMembershipChanged = true;
    for (TuioListener* listener : listenerList) listener->addTuioCursor(tcur);
}

void TuioClient::updateCursor(const PendingCursor& entry) {
    lockCursorList();
    TuioCursor* tcur = findTracked(cursorIndex, entry.sessionId);
    if (tcur == nullptr) {
        // Left pending across a reconnect for a cursor no longer tracked.
        unlockCursorList();
        return;
    }
    if (needsDerivedMotion(entry, *tcur))
        tcur->update(frameTime, entry.x, entry.y);
    else
        tcur->update(frameTime, entry.x, entry.y, entry.xSpeed, entry.ySpeed, entry.motionAccel);
    unlockCursorList();
    for (TuioListener* listener : listenerList) listener->updateTuioCursor(tcur);
}

void TuioClient::removeCursor(TuioCursor* tcur) {
    tcur->remove(frameTime);
    for (TuioListener* listener : listenerList) listener->removeTuioCursor(tcur);
    lockCursorList();
    untrack(cursorList, cursorIndex, tcur);
    cursorIds.release(tcur->getCursorID(), tcur->getX(), tcur->getY());
    unlockCursorList();
    delete tcur;
}

}  // namespace TUIO
