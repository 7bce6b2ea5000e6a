/*
 * Keeps the registered objects, cursors and blobs and sends their state as OSC bundles over UDP or
 * a stream. A caller opens a frame with initFrame, adds, updates and removes entities, and
 * commitFrame then sends what changed or an occasional keep-alive. The entity calls take the
 * recursive registry lock and hand over to templates that work on one SenderProfile. The complete
 * state goes through the same bundle writers, either from the periodic thread or when the stream
 * asks for it. TUIO 1.1 gets bundles for each profile and 2.0 gets one frame for all of them, and
 * both end in send, which picks the way out.
 */
#include "TuioServer.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <sstream>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "BundleSizes.h"
#include "ProfileValues.h"
#include "ReportSink.h"
#include "StreamSender.h"
#include "TuioProfiles.h"
#include "Version2Frame.h"
#include "detail/ConnectedUdpSocket.h"
#include "detail/PacketFraming.h"
#include "detail/ReportTo.h"
#include "detail/SenderProfile.h"
#include "detail/SetMessage.h"

#include "osc/OscOutboundPacketStream.h"

namespace TUIO {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
using Kind = ReportSink::Kind;
using Stream = ReportSink::Stream;

// More than a datagram can hold: initialize clamps it, so the default constructor ends up with
// 65507 bytes.
const int defaultPacketSize = 65536;
// Smaller requests are raised to this, for UDP and streams alike: 100 becomes 576.
const int minPacketSize = 576;
// The largest UDP payload over IPv4; a larger datagram is refused by the
// kernel and would be lost.
const int maxPacketSize = 65507;

// Shown by ps and debuggers.
const char* const periodicThreadName = "tuio periodic";

// The events that a verbose sender prints, each as a line of its own.
enum class Event { add, set, del };

// "<event> <word> <number> (<session id>)", then the shape but on del lines
// and the motion on set lines. Floats are widened to double and written as
// %g would.
template <class Profile>
void printEvent(ReportSink* reports, Event event, const typename Profile::Entity& entity) {
    // Indexed by the value of Event, so the order must be that of its enumerators.
    static const char* const verbs[] = {"add", "set", "del"};
    std::ostringstream line;
    line << verbs[int(event)] << " " << Profile::word << " " << ProfileValues<Profile>::numberOf(entity) << " ("
         << entity.getSessionID() << ")";
    if (event != Event::del)
        for (const auto& value : Profile::shape) line << " " << double(value.of(entity));
    if (event == Event::set) {
        for (const auto& value : Profile::motion) line << " " << double(value.of(entity));
        line << Profile::updateLineEnd;
    }
    reportTo(reports, Kind::event, Stream::output, line.str());
}

template <class Profile>
void closeBundle(osc::OutboundPacketStream& packet, long fseq) {
    // Ends what startBundle began. Bundles outside the run of committed frames, such as the full
    // state, pass -1 as fseq.
    packet << osc::BeginMessage(Profile::address) << "fseq" << osc::int32(fseq) << osc::EndMessage << osc::EndBundle;
}

// The first IPv4 address of host (a name or a dotted address), in host byte
// order. Unlike GetHostByName, whose 0 means failure, it accepts 0.0.0.0:
// a datagram aimed there reaches the local host.
bool resolveIPv4(const char* host, uint32_t& address) {
    addrinfo hints{};
    // With IPv4 alone asked for, the result is a sockaddr_in, which the cast below relies on.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    // Copied out before freeaddrinfo releases the list.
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
        // The strict comparison keeps the earlier entity on a tie; a NaN distance compares false
        // and is passed over.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = entity;
        }
    }
    return best;
}

// Searches in order of registration, so the first one wins should external entities bring the same
// id twice.
template <class Entity>
Entity* withSessionID(const std::list<Entity*>& entities, long sessionID) {
    for (Entity* entity : entities)
        if (entity->getSessionID() == sessionID) return entity;
    return nullptr;
}

// A session time as an OSC time tag: seconds since 1900 in the upper 32
// bits, their fraction in the lower.
osc::uint64 timeTagOf(TuioTime sessionTime) {
    const TuioTime start = TuioTime::getStartTime();
    // Added up in microseconds so that the two fractions carry into the seconds: a start of 10.7 s
    // and a session time of 2.6 s give 13300000, which splits into 13 s and 300000 microseconds.
    const int64_t micros = (int64_t(start.getSeconds()) + sessionTime.getSeconds()) * 1000000 +
                           start.getMicroseconds() + sessionTime.getMicroseconds();
    const int64_t secondsBefore1970 = 2208988800;
    const auto seconds = static_cast<osc::uint64>(micros / 1000000 + secondsBefore1970);
    // Shifted before the division to keep the precision: 500000 microseconds become 2^31, half of
    // the 32-bit range. A number below 1000000 takes 20 bits, so the shifted value fits into 64.
    const auto fraction = (static_cast<osc::uint64>(micros % 1000000) << 32) / 1000000;
    return seconds << 32 | fraction;
}

// The symbol that a 2.0 token carries after it: an object's content when it
// has one; nothing for any other entity.
bool hasSymbol(const TuioObject& tobj) { return !tobj.getSymbolGroup().empty() || !tobj.getSymbolData().empty(); }

// Must be 0 exactly when writeSymbol writes nothing, because writeComponents reserves room by this
// size before it writes.
std::size_t symbolSize(const TuioObject& tobj) {
    return hasSymbol(tobj) ? Version2Frame::symbol(tobj.getSymbolGroup().size(), tobj.getSymbolData().size()) : 0;
}
// Overload resolution picks this one for the entities of the other profiles, while a TuioObject
// matches the one above exactly.
std::size_t symbolSize(const TuioContainer&) { return 0; }

void writeSymbol(osc::OutboundPacketStream& packet, const TuioObject& tobj) {
    if (!hasSymbol(tobj)) return;
    packet << osc::BeginMessage(Version2Frame::symbolAddress) << osc::int32(tobj.getSessionID())
           << osc::int32(tobj.getTypeUserID()) << osc::int32(tobj.getSymbolID()) << tobj.getSymbolGroup().c_str()
           << tobj.getSymbolData().c_str() << osc::EndMessage;
}
void writeSymbol(osc::OutboundPacketStream&, const TuioContainer&) {}

}  // namespace

namespace {

// The profiles in the order the bundles of a frame go out, touches first as
// receivers have always had them.
using BundleOrder = ProfileList<CursorProfile, ObjectProfile, BlobProfile>;

// With the same number of profiles and every one of them held, none can be missing or listed
// twice. A profile added to TuioProfiles alone thus stops the compile instead of never being sent.
template <class... Profiles>
constexpr bool sendsEvery(ProfileList<Profiles...>) {
    return BundleOrder::size == TuioProfiles::size && (BundleOrder::holds<Profiles> && ...);
}
static_assert(sendsEvery(TuioProfiles()), "the bundle order lists every profile once");

}  // namespace

// One SenderProfile for each profile, in bundle order.
struct TuioServer::Registry {
    // Finds the entry by its type at compile time. std::get wants that type to occur exactly once,
    // which the assertion above ensures.
    template <class Profile>
    SenderProfile<Profile>& of() {
        return std::get<SenderProfile<Profile>>(profiles);
    }

    BundleOrder::Each<SenderProfile> profiles;
};

// Visits the profiles in bundle order: the comma fold runs from left to right, and the order of
// the bundles on the wire rests on it. visit has to be generic, as each profile has its own type.
template <class Visit>
void TuioServer::forEachProfile(Visit visit) {
    std::apply([&](auto&... profile) { (visit(profile), ...); }, registry->profiles);
}

// Entry of the periodic thread. arg is the sender, which must outlive the thread; the destructor
// therefore joins the thread first.
void* ThreadFunc(void* arg) {
    pthread_setname_np(pthread_self(), periodicThreadName);
    static_cast<TuioServer*>(arg)->sendPeriodically();
    return nullptr;
}

TuioServer::TuioServer() {
    SenderOptions options;
    options.packetBytes = defaultPacketSize;
    initialize(options, options.host.c_str());
}

TuioServer::TuioServer(const char* host, int port) : TuioServer(host, port, SenderOptions().packetBytes) {}

TuioServer::TuioServer(const char* host, int port, int size) {
    SenderOptions options;
    options.port = port;
    options.packetBytes = size;
    // The host is passed beside the options because it may be null, which a std::string can't
    // hold.
    initialize(options, host);
}

TuioServer::TuioServer(const SenderOptions& options) { initialize(options, options.host.c_str()); }

TuioServer::TuioServer(const TuioEndpoint& endpoint, const SenderOptions& options) {
    // UDP takes the same way as the other constructors, with the endpoint's host and port in place
    // of those in options. An endpoint without a host gets the default of SenderOptions, not the
    // host that options names.
    if (!endpoint.isStream()) {
        SenderOptions udp = options;
        udp.host = endpoint.getHost().empty() ? SenderOptions().host : endpoint.getHost();
        udp.port = endpoint.getPort();
        initialize(udp, udp.host.c_str());
        return;
    }
    reports = options.reports;
    version = options.version;
    registry = std::make_unique<Registry>();
    // The datagram limit doesn't bind a stream, so the framing's own largest packet is the upper
    // bound.
    auto largest = static_cast<int>(PacketFraming::largestPacket);
    // Comes before startFrames, since setSourceName there reads the local address found here. If
    // the host can't be resolved, the sender stays without packets and registers entities but
    // sends nothing.
    bool prepared = prepareStream(endpoint, std::size_t(std::clamp(options.packetBytes, minPacketSize, largest)));
    startFrames(options);
    // Last, since its thread may call for the state at once.
    if (prepared) openStream(endpoint);
}

// host is the options' host, or null for none at all.
void TuioServer::initialize(const SenderOptions& options, const char* host) {
    reports = options.reports;
    version = options.version;
    registry = std::make_unique<Registry>();
    // Comes before startFrames, which asks the socket for its local address and sends the first
    // frames through it.
    openSocket(host, options.port, std::size_t(std::clamp(options.packetBytes, minPacketSize, maxPacketSize)));
    startFrames(options);
}

void TuioServer::startFrames(const SenderOptions& options) {
    setSourceName(options.sourceName.c_str());

    // The session's whole seconds read as a millisecond count: the keep-alive
    // seconds start low, so the first unchanged commit announces the profiles.
    frameTime = TuioTime(long(TuioTime::getSessionTime().getSeconds()));
    forEachProfile([this](auto& profile) { profile.lastKeepAlive = frameTime.getSeconds(); });
    // The 2.0 counterpart of lastKeepAlive: one for the whole frame, as all profiles share it.
    frameKeepAlive = frameTime.getSeconds();

    // On a stream these reach nobody, because the constructor opens the stream only afterwards.
    sendEmptyFrames();
    // Lets sendPeriodically loop; stopPeriodicThread clears it for good.
    running = true;
}

// Sets up socket and packets together: afterwards all are present or none.
void TuioServer::openSocket(const char* host, int port, std::size_t size) {
    // The socket layer would keep only the low 16 bits of any other number.
    if (port < 0 || port > 65535) {
        reportTo(reports, Kind::setup, Stream::output, "could not send to UDP port " + std::to_string(port));
        return;
    }
    uint32_t address = 0;
    if (!host || !resolveIPv4(host, address)) {
        reportTo(reports, Kind::setup, Stream::output,
                 std::string("could not resolve host ") + (host ? host : "(none)"));
        return;
    }
    try {
        // Held in a local until the buffers exist. If either step throws, the member stays empty
        // and the catch below only has to report.
        auto socket = std::make_unique<ConnectedUdpSocket>(address, port);
        openBuffers(size);
        transmitSocket = std::move(socket);
    } catch (const std::exception&) {
        reportTo(reports, Kind::setup, Stream::output, "could not create socket");
    }
}

// The frame and full-state packets, both or neither.
void TuioServer::openBuffers(std::size_t size) {
    // Everything that can throw comes first and the moves, which can't, come last. Each stream
    // writes into its storage, so the storage has to live as long as the stream does.
    auto frameStorage = std::make_unique<char[]>(size);
    auto frameStream = std::make_unique<osc::OutboundPacketStream>(frameStorage.get(), size);
    auto fullStorage = std::make_unique<char[]>(size);
    auto fullStream = std::make_unique<osc::OutboundPacketStream>(fullStorage.get(), size);
    frameBuffer = std::move(frameStorage);
    framePacket = std::move(frameStream);
    fullBuffer = std::move(fullStorage);
    fullPacket = std::move(fullStream);
}

// Resolves the host to fail early and to learn the local address; the StreamSender is given the
// endpoint itself. On false no buffers have been made.
bool TuioServer::prepareStream(const TuioEndpoint& endpoint, std::size_t size) {
    uint32_t address = 0;
    if (!resolveIPv4(endpoint.getHost().c_str(), address)) {
        reportTo(reports, Kind::setup, Stream::output, "could not resolve host " + endpoint.getHost());
        return false;
    }
    // Port 0, which a listening endpoint may have, is no target for a datagram, so it is raised to
    // 1 here.
    try {
        // The route a datagram towards the receiver would take: the address a source message names.
        streamLocal = ConnectedUdpSocket(address, std::max(endpoint.getPort(), 1)).localAddress();
    } catch (const std::exception&) {
        // Only the address in the source name depends on this, so the stream goes on without it.
        streamLocal.clear();
    }
    openBuffers(size);
    // The state that the stream asks for gets a packet of its own, apart from those of commits and
    // of periodic messages.
    stateBuffer = std::make_unique<char[]>(size);
    statePacket = std::make_unique<osc::OutboundPacketStream>(stateBuffer.get(), size);
    return true;
}

void TuioServer::openStream(const TuioEndpoint& endpoint) {
    try {
        // The callback holds a bare pointer to this sender and may run on the stream's thread. The
        // destructor therefore gets rid of streamSender before any member goes.
        streamSender = std::make_unique<StreamSender>(
            endpoint,
            [this](const std::function<void()>& taken, const StreamSender::Emit& emit) {
                writeCompleteState(taken, emit);
            },
            reports);
    } catch (const std::exception& e) {
        reportTo(reports, Kind::setup, Stream::output, e.what());
        Lock lock(registryMutex);
        // The methods that write bundles return early on a null packet, so the sender stays usable
        // and silent.
        framePacket.reset();
        fullPacket.reset();
    }
}

// The order counts. The periodic thread ends first, so that no full state follows the empty
// frames; then these go out; last the stream is closed with the registry lock released.
TuioServer::~TuioServer() {
    stopPeriodicThread();
    {
        Lock lock(registryMutex);
        // From here on writeCompleteState returns at once, so a state with entities can't follow
        // the empty frames on a stream.
        closing = true;
        sendEmptyFrames();
    }
    // Waits for the stream's thread, which may wait for the registry lock.
    streamSender.reset();
}

void TuioServer::sendEmptyFrames() {
    // In 2.0 this is one frame without components and with an empty alive list, in 1.1 a bundle
    // with an empty alive list for each profile in use. Both carry -1 as the frame number.
    if (version == TuioVersion::v2)
        sendComponents(framePacket.get(), -1, false, [](const auto&, const auto&) { return false; });
    else
        forEachProfile([this](const auto& profile) { sendEmptyBundle(profile); });
}

// ---- frames ----

void TuioServer::initFrame(TuioTime ttime) {
    Lock lock(registryMutex);
    // The number that the next commit puts into its bundles.
    frameID += 1;
    // Adds, updates, stops and removals up to the next initFrame are stamped with this time.
    frameTime = ttime;
}

// Sends the frame begun by initFrame and clears the changed marks. TUIO 1.1 decides for each
// profile by itself whether to send, 2.0 once for all of them.
void TuioServer::commitFrame() {
    Lock lock(registryMutex);
    if (version == TuioVersion::v2)
        commitComponents();
    else
        forEachProfile([this](auto& profile) { commitProfile(profile); });
}

// Does nothing for a profile that was never used, sends a bundle if it changed, and otherwise
// sends a keep-alive once the frame time has reached a later whole second than the last
// keep-alive.
template <class Profile>
void TuioServer::commitProfile(SenderProfile<Profile>& profile) {
    if (!profile.inUse) return;
    if (profile.changed) {
        // With fullUpdate every entity gets a set message, without it only those touched in this
        // frame.
        sendProfile(framePacket.get(), profile, frameID, fullUpdate);
    } else if (!periodicMessages && profile.lastKeepAlive < frameTime.getSeconds()) {
        // Only keep-alives move this mark. With the mark at 2 and a change sent in second 5, an
        // unchanged commit still within second 5 sends a keep-alive.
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

// Takes a new id rather than reading the last one. The add calls draw on the same counter, so
// external entities numbered from here don't clash with created ones.
int32_t TuioServer::getSessionID() {
    Lock lock(registryMutex);
    return ++lastSessionID;
}

// ---- objects ----

TuioObject* TuioServer::addTuioObject(int symbolID, float x, float y, float angle) {
    Lock lock(registryMutex);
    ++lastSessionID;
    // The object stays the sender's; the pointer returned is good until the object is removed.
    return addCreated(registry->of<ObjectProfile>(),
                      std::make_unique<TuioObject>(frameTime, lastSessionID, symbolID, x, y, angle));
}

void TuioServer::updateTuioObject(TuioObject* tobj, float x, float y, float angle) {
    Lock lock(registryMutex);
    // The move is passed as a lambda because updateCreated may skip it: tobj is used only once it
    // is known not to be null and not to have been updated in this frame.
    updateCreated(registry->of<ObjectProfile>(), tobj, [&] { tobj->update(frameTime, x, y, angle); });
}

void TuioServer::removeTuioObject(TuioObject* tobj) {
    Lock lock(registryMutex);
    removeCreated(registry->of<ObjectProfile>(), tobj);
}

void TuioServer::addExternalTuioObject(TuioObject* tobj) {
    Lock lock(registryMutex);
    addExternal(registry->of<ObjectProfile>(), tobj);
}

void TuioServer::updateExternalTuioObject(TuioObject* tobj) {
    Lock lock(registryMutex);
    updateExternal(registry->of<ObjectProfile>(), tobj);
}

void TuioServer::removeExternalTuioObject(TuioObject* tobj) {
    Lock lock(registryMutex);
    removeExternal(registry->of<ObjectProfile>(), tobj);
}

// ---- cursors ----

TuioCursor* TuioServer::addTuioCursor(float x, float y) {
    Lock lock(registryMutex);
    ++lastSessionID;
    // Must come before the cursor is registered, since takeID counts the entities there are: with
    // two registered and none retired the new id is 2.
    int32_t cursorID = takeID(registry->of<CursorProfile>(), x, y);
    return addCreated(registry->of<CursorProfile>(),
                      std::make_unique<TuioCursor>(frameTime, lastSessionID, cursorID, x, y));
}

void TuioServer::updateTuioCursor(TuioCursor* tcur, float x, float y) {
    Lock lock(registryMutex);
    updateCreated(registry->of<CursorProfile>(), tcur, [&] { tcur->update(frameTime, x, y); });
}

void TuioServer::removeTuioCursor(TuioCursor* tcur) {
    Lock lock(registryMutex);
    removeCreated(registry->of<CursorProfile>(), tcur);
}

void TuioServer::addExternalTuioCursor(TuioCursor* tcur) {
    Lock lock(registryMutex);
    addExternal(registry->of<CursorProfile>(), tcur);
}

void TuioServer::updateExternalTuioCursor(TuioCursor* tcur) {
    Lock lock(registryMutex);
    updateExternal(registry->of<CursorProfile>(), tcur);
}

void TuioServer::removeExternalTuioCursor(TuioCursor* tcur) {
    Lock lock(registryMutex);
    removeExternal(registry->of<CursorProfile>(), tcur);
}

// ---- blobs ----

TuioBlob* TuioServer::addTuioBlob(float x, float y, float angle, float width, float height, float area) {
    Lock lock(registryMutex);
    ++lastSessionID;
    // Ids are counted for each profile by itself, so a blob and a cursor may have the same one.
    int32_t blobID = takeID(registry->of<BlobProfile>(), x, y);
    return addCreated(registry->of<BlobProfile>(),
                      std::make_unique<TuioBlob>(frameTime, lastSessionID, blobID, x, y, angle, width, height, area));
}

void TuioServer::updateTuioBlob(TuioBlob* tblb, float x, float y, float angle, float width, float height,
                                float area) {
    Lock lock(registryMutex);
    updateCreated(registry->of<BlobProfile>(), tblb,
                  [&] { tblb->update(frameTime, x, y, angle, width, height, area); });
}

void TuioServer::removeTuioBlob(TuioBlob* tblb) {
    Lock lock(registryMutex);
    removeCreated(registry->of<BlobProfile>(), tblb);
}

void TuioServer::addExternalTuioBlob(TuioBlob* tblb) {
    Lock lock(registryMutex);
    addExternal(registry->of<BlobProfile>(), tblb);
}

void TuioServer::updateExternalTuioBlob(TuioBlob* tblb) {
    Lock lock(registryMutex);
    updateExternal(registry->of<BlobProfile>(), tblb);
}

void TuioServer::removeExternalTuioBlob(TuioBlob* tblb) {
    Lock lock(registryMutex);
    removeExternal(registry->of<BlobProfile>(), tblb);
}

// ---- registry operations of every profile ----

template <class Profile>
TuioServer::EntityOf<Profile>* TuioServer::addCreated(SenderProfile<Profile>& profile,
                                                   std::unique_ptr<EntityOf<Profile>> entity) {
    // The unique_ptr still owns the entity here and frees it if push_back throws; it lets go only
    // at the end.
    profile.entities.push_back(entity.get());
    // inUse stays set after the last entity has gone, so that the removal and later keep-alives
    // are still sent.
    profile.inUse = profile.changed = true;
    if (verbose) printEvent<Profile>(reports, Event::add, *entity);
    return entity.release();
}

// An entity is updated once per frame: a second update in the same frame,
// or one in the frame that added it, changes nothing.
template <class Profile, class Update>
void TuioServer::updateCreated(SenderProfile<Profile>& profile, EntityOf<Profile>* entity, Update update) {
    if (!entity || isTouched(entity)) return;
    update();
    profile.changed = true;
    // An entity at rest prints no line, though its update counts as a change like any other.
    if (verbose && entity->isMoving()) printEvent<Profile>(reports, Event::set, *entity);
}

template <class Profile>
void TuioServer::removeCreated(SenderProfile<Profile>& profile, EntityOf<Profile>* entity) {
    if (!entity) return;
    // Takes out every entry of this pointer, also when it was added more than once.
    profile.entities.remove(entity);
    entity->remove(frameTime);
    profile.changed = true;
    // Has to come before the steps below, which may delete the entity.
    if (verbose) printEvent<Profile>(reports, Event::del, *entity);
    // Where the sender hands out ids by nearness, a removed entity may have to live on for a
    // while: its last position decides which newcomer inherits its id.
    if constexpr (Profile::numbering == Numbering::nearestFree)
        retireOrDelete(profile, entity);
    else
        delete entity;
}

// The sender lists the caller's pointer and doesn't copy the entity, so the pointer must stay
// valid until it is taken out again.
template <class Profile>
void TuioServer::addExternal(SenderProfile<Profile>& profile, EntityOf<Profile>* entity) {
    if (!entity) return;
    profile.entities.push_back(entity);
    profile.inUse = profile.changed = true;
    if (verbose) printEvent<Profile>(reports, Event::add, *entity);
}

// The caller has changed the entity already, so only the mark is set here. At the commit the
// entity gets a set message if it counts as touched or if fullUpdate is on.
template <class Profile>
void TuioServer::updateExternal(SenderProfile<Profile>& profile, EntityOf<Profile>* entity) {
    if (!entity) return;
    profile.changed = true;
    if (verbose && entity->isMoving()) printEvent<Profile>(reports, Event::set, *entity);
}

// Taking out an entity that the sender created hands it to the caller.
template <class Profile>
void TuioServer::removeExternal(SenderProfile<Profile>& profile, EntityOf<Profile>* entity) {
    if (!entity) return;
    // The entity is neither marked as removed nor deleted, and its id isn't kept for reuse.
    profile.entities.remove(entity);
    profile.changed = true;
    if (verbose) printEvent<Profile>(reports, Event::del, *entity);
}

// Gives a list of its own, which later changes to the registry leave alone; the entities in it
// still belong to the registry.
template <class Profile>
std::list<TuioServer::EntityOf<Profile>*> TuioServer::untouched(const SenderProfile<Profile>& profile) const {
    using Entity = EntityOf<Profile>;
    std::list<Entity*> result;
    for (Entity* entity : profile.entities)
        if (!isTouched(entity)) result.push_back(entity);
    return result;
}

// Belongs after the frame's updates and before commitFrame, because an entity not updated by then
// is taken to have come to rest. Those already at rest are passed over, so they don't mark the
// profile as changed.
template <class Profile>
void TuioServer::stopUntouchedMoving(SenderProfile<Profile>& profile) {
    using Entity = EntityOf<Profile>;
    for (Entity* entity : profile.entities) {
        if (isTouched(entity) || !entity->isMoving()) continue;
        entity->stop(frameTime);
        profile.changed = true;
        if (verbose) printEvent<Profile>(reports, Event::set, *entity);
    }
}

// Each removal starts the search again at the head, as a removal takes every
// entry of the entity out of the list.
template <class Profile>
void TuioServer::removeUntouchedStopped(SenderProfile<Profile>& profile) {
    using Entity = EntityOf<Profile>;
    auto resting = [this](const Entity* entity) { return !isTouched(entity) && !entity->isMoving(); };
    // A reference, so each search sees what the last removal left. External entities are treated
    // like created ones: removeCreated deletes or retires them, and the caller's pointer must not
    // be used afterwards.
    std::list<Entity*>& entities = profile.entities;
    for (auto it = std::find_if(entities.begin(), entities.end(), resting); it != entities.end();
         it = std::find_if(entities.begin(), entities.end(), resting))
        removeCreated(profile, *it);
}

// Of the retired entities the nearest gives its id, the earliest of equals.
template <class Profile>
int32_t TuioServer::takeID(SenderProfile<Profile>& profile, float x, float y) {
    int32_t registered = int32_t(profile.entities.size());
    // Without gaps the ids run from 0 to the count less one, so the count is the next free id.
    // After adding 0, 1 and 2 and removing 1, the count is 2 and maxID is 2; the retired 1 is
    // there, so the newcomer gets 1 instead of a second 2.
    if (profile.maxID < registered || profile.retired.empty()) {
        profile.maxID = registered;
        return registered;
    }
    auto nearest = profile.retired.begin();
    for (auto it = profile.retired.begin(); it != profile.retired.end(); ++it)
        if ((*it)->getDistance(x, y) < (*nearest)->getDistance(x, y)) nearest = it;
    // Read before the delete below; the retired entity was kept only for its id and position.
    int32_t id = ProfileValues<Profile>::numberOf(**nearest);
    delete *nearest;
    profile.retired.erase(nearest);
    return id;
}

// Keeps the ids of registered and retired entities at 0..maxID.
template <class Profile>
void TuioServer::retireOrDelete(SenderProfile<Profile>& profile, EntityOf<Profile>* entity) {
    using Entity = EntityOf<Profile>;
    // Called once removeCreated has taken the entity out of the list, so the searches below see
    // only those that remain.
    int32_t id = ProfileValues<Profile>::numberOf(*entity);
    // An id below the maximum leaves a gap that takeID can fill, so the entity is kept where it
    // ended.
    if (id < profile.maxID) {
        profile.retired.push_back(entity);
        return;
    }
    // Above the maximum is an entity numbered elsewhere: nobody else would delete it.
    delete entity;
    if (id > profile.maxID) return;

    // The highest id has gone, so the maximum is searched for anew. With 0 and 3 registered and 1
    // and 2 retired, removing 3 sets maxID to 0 and deletes both retired ones, as their ids are
    // free above the new maximum.
    profile.maxID = -1;
    // With nothing registered the retired ids are of no use: maxID stays at -1 and takeID starts
    // again at 0.
    if (profile.entities.empty()) {
        for (Entity* retired : profile.retired) delete retired;
        profile.retired.clear();
        return;
    }
    for (const Entity* registered : profile.entities)
        profile.maxID = std::max(profile.maxID, ProfileValues<Profile>::numberOf(*registered));
    int32_t maxID = profile.maxID;
    // The predicate also deletes what it drops, which works because remove_if asks it exactly once
    // for each element.
    profile.retired.remove_if([maxID](Entity* retired) {
        if (ProfileValues<Profile>::numberOf(*retired) <= maxID) return false;
        delete retired;
        return true;
    });
}

// ---- lookups ----

TuioObject* TuioServer::getTuioObject(long sessionID) {
    Lock lock(registryMutex);
    return withSessionID(registry->of<ObjectProfile>().entities, sessionID);
}

TuioCursor* TuioServer::getTuioCursor(long sessionID) {
    Lock lock(registryMutex);
    return withSessionID(registry->of<CursorProfile>().entities, sessionID);
}

TuioBlob* TuioServer::getTuioBlob(long sessionID) {
    Lock lock(registryMutex);
    return withSessionID(registry->of<BlobProfile>().entities, sessionID);
}

TuioObject* TuioServer::getClosestTuioObject(float x, float y) {
    Lock lock(registryMutex);
    return closest(registry->of<ObjectProfile>().entities, x, y);
}

TuioCursor* TuioServer::getClosestTuioCursor(float x, float y) {
    Lock lock(registryMutex);
    return closest(registry->of<CursorProfile>().entities, x, y);
}

TuioBlob* TuioServer::getClosestTuioBlob(float x, float y) {
    Lock lock(registryMutex);
    return closest(registry->of<BlobProfile>().entities, x, y);
}

// The list is copied under the lock, so walking it later is independent of changes to the
// registry. The entities are not copied: hold lockRegistry while using them if another thread may
// remove some.
std::list<TuioObject*> TuioServer::getTuioObjects() {
    Lock lock(registryMutex);
    return registry->of<ObjectProfile>().entities;
}

std::list<TuioCursor*> TuioServer::getTuioCursors() {
    Lock lock(registryMutex);
    return registry->of<CursorProfile>().entities;
}

std::list<TuioBlob*> TuioServer::getTuioBlobs() {
    Lock lock(registryMutex);
    return registry->of<BlobProfile>().entities;
}

std::list<TuioObject*> TuioServer::getUntouchedObjects() {
    Lock lock(registryMutex);
    return untouched(registry->of<ObjectProfile>());
}

std::list<TuioCursor*> TuioServer::getUntouchedCursors() {
    Lock lock(registryMutex);
    return untouched(registry->of<CursorProfile>());
}

std::list<TuioBlob*> TuioServer::getUntouchedBlobs() {
    Lock lock(registryMutex);
    return untouched(registry->of<BlobProfile>());
}

// ---- bulk operations ----

void TuioServer::stopUntouchedMovingObjects() {
    Lock lock(registryMutex);
    stopUntouchedMoving(registry->of<ObjectProfile>());
}

void TuioServer::stopUntouchedMovingCursors() {
    Lock lock(registryMutex);
    stopUntouchedMoving(registry->of<CursorProfile>());
}

void TuioServer::stopUntouchedMovingBlobs() {
    Lock lock(registryMutex);
    stopUntouchedMoving(registry->of<BlobProfile>());
}

void TuioServer::removeUntouchedStoppedObjects() {
    Lock lock(registryMutex);
    removeUntouchedStopped(registry->of<ObjectProfile>());
}

void TuioServer::removeUntouchedStoppedCursors() {
    Lock lock(registryMutex);
    removeUntouchedStopped(registry->of<CursorProfile>());
}

void TuioServer::removeUntouchedStoppedBlobs() {
    Lock lock(registryMutex);
    removeUntouchedStopped(registry->of<BlobProfile>());
}

// ---- periodic full state ----

void TuioServer::enablePeriodicMessages(int interval) {
    std::lock_guard<std::mutex> lock(periodicMutex);
    // A second call changes nothing, not even the interval; to change that, switch the messages
    // off first.
    if (periodicMessages) return;
    // Set before the thread starts, or its loop would end at once. While it is set, commits send
    // no keep-alives.
    periodicMessages = true;
    // A second is the least interval there is; anything shorter would flood the receiver.
    periodicInterval = std::max(interval, 1);
    // The new thread first waits for periodicMutex, which is held until this method returns, so it
    // finds the flags and the interval complete.
    periodicThreadStarted = pthread_create(&periodicThread, nullptr, ThreadFunc, this) == 0;
    if (!periodicThreadStarted) {
        // Back to keep-alives at the commits.
        periodicMessages = false;
        reportTo(reports, Kind::trouble, Stream::error, "could not start the periodic thread");
    }
}

void TuioServer::disablePeriodicMessages() {
    {
        // The flag changes under the mutex so that sendPeriodically can't miss it between its test
        // and its sleep. The mutex is released before the join, because the thread needs it to
        // leave its loop.
        std::lock_guard<std::mutex> lock(periodicMutex);
        periodicMessages = false;
    }
    periodicWake.notify_all();
    // Don't come here holding the registry lock: the thread may be waiting for it in
    // sendFullMessages, and the join would never return. Without a thread nothing is joined, so
    // calling this twice does no harm.
    if (periodicThreadStarted) pthread_join(periodicThread, nullptr);
    periodicThreadStarted = false;
}

void TuioServer::stopPeriodicThread() {
    {
        std::lock_guard<std::mutex> lock(periodicMutex);
        // Ends the loop for good, where disablePeriodicMessages alone lets it be started again.
        running = false;
    }
    disablePeriodicMessages();
}

// The sleep ends early when periodic messages are switched off or the
// sender goes away, so both can wait for the thread to end.
void TuioServer::sendPeriodically() {
    std::unique_lock<std::mutex> lock(periodicMutex);
    while (running && periodicMessages) {
        // Sending waits for the registry lock and may take long. With periodicMutex released
        // meanwhile, switching off can set its flag at once. The first state goes out right away
        // and the next after the interval.
        lock.unlock();
        sendFullMessages();
        lock.lock();
        // The test keeps a spurious wake-up from sending early; a plain timeout leads to the next
        // round.
        periodicWake.wait_for(lock, std::chrono::seconds(periodicInterval),
                              [this] { return !running || !periodicMessages; });
    }
}

void TuioServer::sendFullMessages() {
    // Held for the whole state, so that all its bundles show the same moment.
    Lock lock(registryMutex);
    sendEveryProfile(fullPacket.get());
}

// The complete state: every profile in use, or in 2.0 one frame of every
// component.
void TuioServer::sendEveryProfile(osc::OutboundPacketStream* packet) {
    if (version == TuioVersion::v2) {
        // The frame number is -1 because the state belongs to no commit. The alive list is written
        // and every component is carried, touched or not.
        sendComponents(packet, -1, true, [](const auto&, const auto&) { return true; });
        return;
    }
    // The changed marks are left alone, so the next commit still sends what changed.
    forEachProfile([this, packet](auto& profile) {
        if (profile.inUse) sendProfile(packet, profile, -1, true);
    });
}

// Under the registry lock, so that every frame committed after the state
// goes after it; what send writes meanwhile goes to emit.
void TuioServer::writeCompleteState(const std::function<void()>& taken,
                                    const std::function<void(const char*, std::size_t)>& emit) {
    Lock lock(registryMutex);
    // While the sender is closing, neither taken nor emit is called.
    if (closing) return;
    // Called under the lock and before the first bundle, so that no commit can fall between this
    // call and the state.
    taken();
    // Diverts send, so that the usual writers serve here too. emit is only borrowed, so the
    // pointer is cleared again below.
    stateEmit = &emit;
    sendEveryProfile(statePacket.get());
    stateEmit = nullptr;
}

// ---- bundles ----

template <class Profile>
void TuioServer::sendProfile(osc::OutboundPacketStream* packet, SenderProfile<Profile>& profile, long fseq,
                             bool everyEntity) {
    using Entity = EntityOf<Profile>;
    const std::list<Entity*>& entities = profile.entities;
    auto carriesSet = [&](const Entity* entity) { return everyEntity || isTouched(entity); };
    // Found out beforehand, since fitsIn asks for the room of a set message only if one will be
    // written.
    bool anySet = std::any_of(entities.begin(), entities.end(), carriesSet);
    if (!packet || !fitsIn(*packet, profile, anySet)) return;
    // What must be free before the next entity: its set message and the fseq that ends the bundle.
    // A bundle can thus be closed whenever the next entity has no room.
    const std::size_t room = BundleSizes<Profile>::set + BundleSizes<Profile>::fseq;
    startBundle<Profile>(*packet, entities);
    // A bundle of no set message at all needs no room for one; otherwise the
    // room test runs before every entity, also one that gets no set message.
    if (anySet) {
        for (Entity* entity : entities) {
            // A full bundle is closed and sent, and the next one starts in the same buffer. Each
            // repeats the whole alive list and the same fseq, so none of them makes the entities
            // of another look removed. fitsIn has made sure that a fresh bundle takes at least one
            // set message.
            if (packet->Capacity() - packet->Size() < room) {
                closeBundle<Profile>(*packet, fseq);
                send(*packet);
                startBundle<Profile>(*packet, entities);
            }
            if (carriesSet(entity)) SetMessage<Profile>::write(*packet, *entity);
        }
    }
    closeBundle<Profile>(*packet, fseq);
    send(*packet);
}

// The alive list without any set message, under the number of the current frame.
template <class Profile>
void TuioServer::sendKeepAlive(SenderProfile<Profile>& profile) {
    if (!framePacket || !fitsIn(*framePacket, profile, false)) return;
    startBundle<Profile>(*framePacket, profile.entities);
    closeBundle<Profile>(*framePacket, frameID);
    send(*framePacket);
}

// An empty alive list tells receivers that all entities of the profile have gone, though the
// registry may still hold some.
template <class Profile>
void TuioServer::sendEmptyBundle(const SenderProfile<Profile>& profile) {
    using Entity = EntityOf<Profile>;
    if (!framePacket || !profile.inUse) return;
    startBundle<Profile>(*framePacket, std::list<Entity*>());
    closeBundle<Profile>(*framePacket, -1);
    send(*framePacket);
}

template <class Profile>
void TuioServer::startBundle(osc::OutboundPacketStream& packet, const std::list<EntityOf<Profile>*>& entities) {
    using Entity = EntityOf<Profile>;
    // Throws away what the packet held, so the bundle before must have been sent by now.
    packet.Clear();
    packet << osc::BeginBundleImmediate;
    if (!source.empty())
        packet << osc::BeginMessage(Profile::address) << "source" << source.c_str() << osc::EndMessage;
    // Receivers take an entity missing from this list as removed, so every registered one is
    // named, also those that get no set message.
    packet << osc::BeginMessage(Profile::address) << "alive";
    for (const Entity* entity : entities) packet << osc::int32(entity->getSessionID());
    packet << osc::EndMessage;
}

// Measures the smallest useful bundle: the opening, the whole alive list, the fseq and, if any is
// due, one set message. The alive list can't be spread over several bundles, so when this doesn't
// fit, nothing is sent. More set messages only mean more bundles.
template <class Profile>
bool TuioServer::fitsIn(const osc::OutboundPacketStream& packet, SenderProfile<Profile>& profile, bool withSet) {
    using Sizes = BundleSizes<Profile>;
    std::size_t count = profile.entities.size();
    std::size_t needed = Sizes::header + (source.empty() ? 0 : Sizes::source(source.size())) + Sizes::alive(count) +
                         (withSet ? Sizes::set : 0) + Sizes::fseq;
    if (needed <= packet.Capacity()) {
        // Once a bundle fits again, a later overflow is reported anew; until then drops after the
        // first are silent.
        profile.overflowReported = false;
        return true;
    }
    if (!profile.overflowReported)
        reportTo(reports, Kind::trouble, Stream::error,
                 std::string("dropping ") + Profile::noun + " bundles: " + std::to_string(count) + " " + Profile::noun +
                     "s do not fit into a " + std::to_string(packet.Capacity()) + "-byte packet");
    profile.overflowReported = true;
    return false;
}

// ---- TUIO 2.0 frames ----

// A frame carries the components of the profiles that changed, as a 1.1
// commit sends the set messages of each changed profile.
void TuioServer::commitComponents() {
    bool changed = false;
    forEachProfile([&changed](const auto& profile) { changed = changed || profile.changed; });
    if (changed) {
        // Only changed profiles give components, but the alive list still names the entities of
        // all, or receivers would take the others as removed.
        sendComponents(framePacket.get(), frameID, true, [this](const auto& profile, const auto& entity) {
            return profile.changed && (fullUpdate || isTouched(&entity));
        });
    } else if (!periodicMessages && frameKeepAlive < frameTime.getSeconds()) {
        // As in commitProfile, only a keep-alive moves this mark; the frame it sends has an alive
        // list and no components.
        frameKeepAlive = frameTime.getSeconds();
        sendComponents(framePacket.get(), frameID, true, [](const auto&, const auto&) { return false; });
    }
    // Comes after the sending, since the filter above reads the marks.
    forEachProfile([](auto& profile) { profile.changed = false; });
}

// A session id of a token and of bounds at once is listed once.
template <class Carries>
void TuioServer::sendComponents(osc::OutboundPacketStream* packet, int32_t frameId, bool listAlive,
                                Carries carries) {
    // frameFits, writeComponents and endFrame all read aliveIds, so it has to be complete before
    // the first of them runs.
    aliveIds.clear();
    if (listAlive)
        forEachProfile([this](const auto& profile) {
            for (const auto* entity : profile.entities) aliveIds.push_back(entity->getSessionID());
        });
    // std::unique drops equal neighbours only, hence the sort: 7, 3, 7 becomes 3, 7.
    std::sort(aliveIds.begin(), aliveIds.end());
    aliveIds.erase(std::unique(aliveIds.begin(), aliveIds.end()), aliveIds.end());
    if (!packet || !frameFits(*packet)) return;
    startFrame(*packet, frameId);
    bool leftOut = false;
    // writeComponents stands before the ||, so that it runs for every profile even after an
    // earlier one left something out.
    forEachProfile([&](auto& profile) { leftOut = writeComponents(*packet, profile, frameId, carries) || leftOut; });
    endFrame(*packet);
    // The last bundle of the frame, or the only one; writeComponents has sent any before it.
    send(*packet);
    if (!leftOut) componentOverflowReported = false;
}

// Each component goes into the bundle being written while it leaves room
// for the alv; else the bundle goes and the next one starts. A component
// that would not fit even into an empty bundle (a token with a huge
// symbol) is left out, reported once until a frame leaves none out. True
// when one was left out.
template <class Profile, class Carries>
bool TuioServer::writeComponents(osc::OutboundPacketStream& packet, SenderProfile<Profile>& profile,
                                 int32_t frameId, Carries& carries) {
    bool leftOut = false;
    // Kept free in every bundle, since each one ends with the full alive list.
    const std::size_t closing = Version2Frame::alive(aliveIds.size());
    const std::size_t opening = Version2Frame::header + Version2Frame::frame(source.size());
    for (const EntityOf<Profile>* entity : profile.entities) {
        if (!carries(profile, *entity)) continue;
        // A token and its symbol are measured as one, so that both land in the same bundle.
        const std::size_t size = BundleSizes<Profile>::component + symbolSize(*entity);
        // Tested against a fresh bundle, as starting a new one wouldn't help here. If opening took
        // 100 bytes and closing 50, a 576-byte packet could hold a component of 426 bytes at most.
        if (opening + size + closing > packet.Capacity()) {
            if (!componentOverflowReported)
                reportTo(reports, Kind::trouble, Stream::error,
                         std::string("dropping a ") + Profile::noun + " of " + std::to_string(size) +
                             " bytes: it does not fit into a " + std::to_string(packet.Capacity()) + "-byte packet");
            // The entity's id stays in the alive list, so receivers don't take it as removed.
            componentOverflowReported = leftOut = true;
            continue;
        }
        // Each bundle of the frame repeats the frame id, the time tag and the alive list.
        if (packet.Capacity() - packet.Size() < size + closing) {
            endFrame(packet);
            send(packet);
            startFrame(packet, frameId);
        }
        SetMessage<Profile, TuioVersion::v2>::write(packet, *entity);
        writeSymbol(packet, *entity);
    }
    return leftOut;
}

void TuioServer::startFrame(osc::OutboundPacketStream& packet, int32_t frameId) {
    packet.Clear();
    // The time tag comes from the frame time, not from the moment of sending, so it is the same in
    // all bundles of a frame.
    packet << osc::BeginBundleImmediate << osc::BeginMessage(Version2Frame::frameAddress) << osc::int32(frameId)
           << osc::TimeTag(timeTagOf(frameTime)) << osc::int32(dimension) << source.c_str() << osc::EndMessage;
}

void TuioServer::endFrame(osc::OutboundPacketStream& packet) {
    packet << osc::BeginMessage(Version2Frame::aliveAddress);
    for (int32_t sessionId : aliveIds) packet << osc::int32(sessionId);
    packet << osc::EndMessage << osc::EndBundle;
}

bool TuioServer::frameFits(const osc::OutboundPacketStream& packet) {
    // Covers the opening and the alive list alone; writeComponents measures the components itself.
    // The flag works as in fitsIn: one report until a frame fits again.
    std::size_t needed =
        Version2Frame::header + Version2Frame::frame(source.size()) + Version2Frame::alive(aliveIds.size());
    if (needed <= packet.Capacity()) {
        frameOverflowReported = false;
        return true;
    }
    if (!frameOverflowReported)
        reportTo(reports, Kind::trouble, Stream::error,
                 "dropping frames: " + std::to_string(aliveIds.size()) + " session ids do not fit into a " +
                     std::to_string(packet.Capacity()) + "-byte packet");
    frameOverflowReported = true;
    return false;
}

// One bundle, one datagram or one packet of a stream; a failed send is not noticed.
void TuioServer::send(const osc::OutboundPacketStream& packet) {
    // Asked first, because a state is meant only for the one that asked for it. It is set only
    // while writeCompleteState holds the registry lock, so no commit's bundle goes there. Without
    // any way out the bundle is dropped.
    if (stateEmit)
        (*stateEmit)(packet.Data(), packet.Size());
    else if (transmitSocket)
        transmitSocket->send(packet.Data(), packet.Size());
    else if (streamSender)
        streamSender->send(packet.Data(), packet.Size());
}

// ---- switches ----

void TuioServer::setVerbose(bool on) {
    Lock lock(registryMutex);
    verbose = on;
}

void TuioServer::setSourceName(const char* name) {
    Lock lock(registryMutex);
    source.clear();
    // Without a name 1.1 bundles carry no source message, and 2.0 frames carry an empty source.
    if (!name || !*name) return;
    source = name;
    // In 2.0 a name without a colon gets an instance number: "app" becomes "app:0", followed by
    // "@" and the local address where one is known.
    if (version == TuioVersion::v2 && source.find(':') == std::string::npos) source += ":0";
    // Read once, when the name is set, so the socket or streamLocal has to be there by then.
    std::string local = transmitSocket ? transmitSocket->localAddress() : streamLocal;
    if (!local.empty()) source += "@" + local;
}

void TuioServer::setSensorSize(int width, int height) {
    Lock lock(registryMutex);
    // The width goes into the upper 16 bits and the height into the lower; the clamping keeps one
    // from running into the other. 640 by 480 gives 640 * 65536 + 480 = 41943520. The shift is
    // done unsigned, as a width of 32768 or more reaches the sign bit.
    dimension = int32_t(uint32_t(std::clamp(width, 0, 0xffff)) << 16 | uint32_t(std::clamp(height, 0, 0xffff)));
}

void TuioServer::setFullUpdate(bool on) {
    Lock lock(registryMutex);
    fullUpdate = on;
}

// Holds the registry over several calls or while entity pointers are in use. The mutex is
// recursive, so the holding thread can go on calling the entity methods; each lock needs its own
// unlock from the same thread.
void TuioServer::lockRegistry() { registryMutex.lock(); }

void TuioServer::unlockRegistry() { registryMutex.unlock(); }

}  // namespace TUIO
