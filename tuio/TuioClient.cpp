#include "TuioClient.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "ReportSink.h"
#include "StreamReceiver.h"
#include "TuioProfiles.h"
#include "Version2Frame.h"
#include "detail/ClientProfile.h"
#include "detail/FrameSequence.h"
#include "detail/PendingSymbols.h"
#include "detail/ReceiveCounters.h"
#include "detail/ReportPace.h"
#include "detail/ReportTo.h"
#include "detail/UdpReceiver.h"

namespace TUIO {

namespace {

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

// A blob that does not fit in its message: malformed, but counted apart.
struct RefusedBlob : osc::MalformedMessageException {
    RefusedBlob() : osc::MalformedMessageException("blob arguments are not accepted") {}
};

void countMalformedMessage(ReceiveCounters& counters, const osc::MalformedMessageException& e) {
    if (dynamic_cast<const RefusedBlob*>(&e) != nullptr)
        counters.countRefusedBlob();
    else
        counters.countMalformedMessage();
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
    // Most messages carry no blob, and then their arguments need no walk.
    if (argument == nullptr) return;
    if (std::memchr(tags + 1, osc::BLOB_TYPE_TAG, static_cast<std::size_t>(argument - tags - 1)) == nullptr) return;
    for (const char* tag = tags + 1; tag < end && *tag != '\0'; ++tag) {
        if (argument == nullptr) return;
        std::size_t left = static_cast<std::size_t>(end - argument);
        switch (*tag) {
            case osc::BLOB_TYPE_TAG: {
                uint64_t blobSize = left < 4 ? 0 : bigEndian32(argument);
                if (left < 4 || blobSize > left - 4) throw RefusedBlob();
                argument += 4 + ((blobSize + 3) & ~uint64_t(3));
                if (argument > end) throw RefusedBlob();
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

// Whether a received address, length its characters, is a profile's or
// that of its Version2.
template <class Layout>
bool isAddressOf(const char* address, std::size_t length) {
    constexpr std::size_t profileLength = std::char_traits<char>::length(Layout::address);
    return length == profileLength && std::memcmp(address, Layout::address, profileLength) == 0;
}

bool isAddress(const char* address, std::size_t length, const char* expected) {
    return length == std::strlen(expected) && std::memcmp(address, expected, length) == 0;
}

// A 2.0 component or symbol outside any frame: before its bundle's "frm" or
// after its "alv".
struct OutsideFrame : osc::Exception {
    OutsideFrame() : osc::Exception("outside a frame: no /tuio2/frm before it") {}
};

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

// The first IPv4 address of host, in host byte order; every local address
// (0) for none.
uint32_t addressOf(const std::string& host) {
    if (host.empty()) return INADDR_ANY;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        throw std::runtime_error("unknown host");
    uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return address;
}

// A stream whose peers get no source of their own: sources are kept for the
// client's life, and every one was taken.
const int32_t refusedStream = -2;
// The default source of a packet of a stream beyond 0 until a message needs it.
const int32_t unresolvedStream = -3;

}  // namespace

void* ClientThreadFunc(void* client) {
    static_cast<TuioClient*>(client)->runReceiveLoop();
    return nullptr;
}

// One ClientProfile for each of TuioProfiles, and the counts.
struct TuioClient::Store {
    using Profiles = TuioProfiles::Each<ClientProfile>;

    explicit Store(const ClientLinks& client)
        : profiles(each(client, std::make_index_sequence<TuioProfiles::size>())) {}

    template <class Profile>
    ClientProfile<Profile>& of() {
        return std::get<ClientProfile<Profile>>(profiles);
    }
    template <class Visit>
    void forEach(Visit visit) {
        std::apply([&](auto&... profile) { (visit(profile), ...); }, profiles);
    }
    // Calls visit with the profile whose address is address, of length
    // characters; false when there is none.
    template <class Visit>
    bool withAddress(const char* address, std::size_t length, Visit visit) {
        return std::apply(
            [&](auto&... profile) { return (visitIf<TuioVersion::v1>(profile, address, length, visit) || ...); },
            profiles);
    }
    // The same for the address of a profile's 2.0 component.
    template <class Visit>
    bool withComponentAddress(const char* address, std::size_t length, Visit visit) {
        return std::apply(
            [&](auto&... profile) { return (visitIf<TuioVersion::v2>(profile, address, length, visit) || ...); },
            profiles);
    }

    Profiles profiles;
    // Counted by the thread that processes datagrams; read by any.
    ReceiveCounters counters;
    ReportPace sourceRefusals;  // the lines about new sources beyond maxSources

    // The 2.0 frame being read in the current datagram, its symbols and
    // room for its alive ids. The thread that processes datagrams only.
    struct OpenFrame {
        enum class State { none, open, ignored };  // ignored: a refused source's, or a malformed "frm"'s
        State state = State::none;
        int32_t sourceId = 0;
        int32_t frameId = 0;
        int32_t dimension = 0;
        uint64_t timeTag = 0;
    } frame;
    PendingSymbols symbols;
    std::vector<int32_t> aliveIds;

    // What a source's 2.0 frames keep, which cover every profile: their
    // frame numbers, and their counts, made at the source's first 2.0 frame
    // since connect (null before). By source id.
    struct Version2Source {
        FrameSequence frames;
        ProfileCounters* counts = nullptr;
    };
    Version2Source& version2Of(int32_t sourceId) { return version2Sources[sourceId]; }
    // As at connect: no counts, and frame numbers from the start.
    void restartVersion2Session() { version2Sources.clear(); }
    void forgetVersion2Source(int32_t sourceId) { version2Sources.erase(sourceId); }
    std::unordered_map<int32_t, Version2Source> version2Sources;

private:
    template <std::size_t... Index>
    static Profiles each(const ClientLinks& client, std::index_sequence<Index...>) {
        return Profiles((static_cast<void>(Index), client)...);
    }
    template <TuioVersion version, class Profile, class Visit>
    static bool visitIf(ClientProfile<Profile>& profile, const char* address, std::size_t length, Visit& visit) {
        using Layout = std::conditional_t<version == TuioVersion::v1, Profile, typename Profile::Version2>;
        if (!isAddressOf<Layout>(address, length)) return false;
        visit(profile);
        return true;
    }
};

namespace {

// How long a named source must have been silent before it may be forgotten.
std::chrono::steady_clock::duration silenceOf(const ClientOptions& options) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(options.silentSourceSeconds, 0.0)));
}

}  // namespace

TuioClient::TuioClient(int port) : TuioClient(ClientOptions{port}) {}

TuioClient::TuioClient(const ClientOptions& options)
    : reports(options.reports), sourceSilence(silenceOf(options)), store(makeStore(options)) {
    if (options.listens) bindSocket("", options.port, options.receiveBufferBytes);
}

TuioClient::TuioClient(const TuioEndpoint& endpoint, const ClientOptions& options)
    : reports(options.reports), sourceSilence(silenceOf(options)), store(makeStore(options)) {
    if (endpoint.isStream())
        openStream(endpoint);
    else
        bindSocket(endpoint.getHost(), endpoint.getPort(), options.receiveBufferBytes);
}

std::unique_ptr<TuioClient::Store> TuioClient::makeStore(const ClientOptions& options) {
    auto budget = static_cast<std::size_t>(std::max(options.maxPathPointsPerSource, 1));
    return std::make_unique<Store>(ClientLinks{connected, listenerList, reports, budget});
}

TuioClient::~TuioClient() {
    disconnect();
    if (wakeSocket >= 0) close(wakeSocket);
    if (streamWake >= 0) close(streamWake);
}

// On the host's address when one is given, which the wake-ups then go to.
void TuioClient::bindSocket(const std::string& host, int port, int receiveBufferBytes) {
    const std::string of = host.empty() ? "" : " of " + host;
    try {
        // The socket layer would silently truncate any other number.
        if (port < 0 || port > 65535) throw std::out_of_range("not a UDP port");
        uint32_t address = addressOf(host);
        auto socket = std::make_unique<UdpReceiver>(port, receiveBufferBytes, address);
        openWakeSocket();
        receiveBuffer.resize(largestDatagram);
        boundPort = socket->port();
        boundAddress = address == INADDR_ANY ? INADDR_LOOPBACK : address;
        receiveSocket = std::move(socket);
        reportTo(reports, ReportSink::Kind::setup, ReportSink::Stream::output,
                 "listening to TUIO messages on UDP port " + std::to_string(boundPort) + of);
    } catch (const std::exception&) {
        reportTo(reports, ReportSink::Kind::setup, ReportSink::Stream::error,
                 "could not bind to UDP port " + std::to_string(port) + of);
    }
}

void TuioClient::openStream(const TuioEndpoint& endpoint) {
    try {
        auto receiver = std::make_unique<StreamReceiver>(endpoint, reports);
        streamWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (streamWake < 0) throw std::runtime_error("no event descriptor for waking the receive loop");
        streamReceiver = std::move(receiver);
        const TuioEndpoint& bound = streamReceiver->getEndpoint();
        if (!bound.connects()) boundPort = bound.getPort();
        reportTo(reports, ReportSink::Kind::setup, ReportSink::Stream::output,
                 (bound.connects() ? "receiving TUIO messages from " : "listening to TUIO messages on ") +
                     bound.toString());
    } catch (const std::exception& e) {
        reportTo(reports, ReportSink::Kind::setup, ReportSink::Stream::error, e.what());
    }
}

void TuioClient::openWakeSocket() {
    wakeSocket = loopbackSocket(wakePort);
    if (wakeSocket < 0) throw std::runtime_error("no socket for waking the receive loop");
}

void TuioClient::connect(bool blocking) {
    if ((receiveSocket == nullptr && streamReceiver == nullptr) || connected) return;
    joinEndedThread();
    TuioTime::initSession();
    store->counters.reset();
    for (auto& [id, source] : sources) {
        source.stampTime = TuioTime();
        source.stampedFrame = 0;
    }
    store->forEach([](auto& profile) { profile.restartSession(); });
    store->restartVersion2Session();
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

int TuioClient::getBoundPort() const { return boundPort; }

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
    if (streamReceiver)
        receiveStreams();
    else
        receiveDatagrams();
    receiveIdle();
    if (stoppedFromCallback) {
        releaseStore();
        connected = false;
    }
    std::lock_guard<std::mutex> lock(loopMutex);
    loopRunning = false;
    loopThread = std::thread::id();
    loopEnded.notify_all();
}

void TuioClient::receiveDatagrams() {
    while (!stopRequested) {
        // A failed read returns 0 and leaves the sender unset.
        IpEndpointName sender;
        std::size_t size = 0;
        if (!receiveSocket->receiveWaiting(sender, receiveBuffer.data(), receiveBuffer.size(), size)) {
            receiveIdle();
            if (stopRequested) break;
            size = receiveSocket->receiveFrom(sender, receiveBuffer.data(), receiveBuffer.size());
        }
        if (stopRequested) break;
        if (size > 0 || (sender.port != IpEndpointName::ANY_PORT && !isWakeUp(sender)))
            ProcessPacket(receiveBuffer.data(), static_cast<int>(size), sender);
    }
}

// Hands each packet of a stream to ProcessPacket, as the datagram loop
// does, with the stream's default source.
class TuioClient::StreamPeers : public StreamReceiver::Listener {
public:
    explicit StreamPeers(TuioClient& client) : client(client) {}

    void streamOpened(int stream, const IpEndpointName& far) override {
        if (stream > 0 && static_cast<std::size_t>(stream) < client.streamSources.size()) {
            int32_t id = client.streamSources[static_cast<std::size_t>(stream)];
            if (id > 0) client.sources.at(id).name = nameOf(far);
        }
    }
    void streamPacket(int stream, const char* data, std::size_t size, const IpEndpointName& far,
                      const IpEndpointName&) override {
        // A callback that disconnects ends the loop after its own packet.
        if (client.stopRequested) return;
        client.packetStream = stream;
        client.packetFar = far;
        client.packetSource = stream == 0 ? 0 : unresolvedStream;
        if (stream == 0) client.sources.at(0).stream = 0;
        client.ProcessPacket(data, static_cast<int>(size), far);
        client.packetSource = 0;
        client.packetStream = -1;
    }
    void streamClosed(int stream) override { client.streamEnded(stream); }

    static std::string nameOf(const IpEndpointName& far) {
        char text[IpEndpointName::ADDRESS_AND_PORT_STRING_LENGTH];
        far.AddressAndPortAsString(text);
        return text;
    }

private:
    TuioClient& client;
};

void TuioClient::receiveStreams() {
    StreamPeers peers(*this);
    pollfd watched[] = {{streamReceiver->descriptor(), POLLIN, 0}, {streamWake, POLLIN, 0}};
    while (!stopRequested) {
        receiveIdle();
        poll(watched, 2, -1);
        if (stopRequested) break;
        if (watched[0].revents != 0) streamReceiver->receive(peers);
        uint64_t wakes;
        if (watched[1].revents != 0) static_cast<void>(read(streamWake, &wakes, sizeof wakes));
    }
}

// Made when a message of the stream first needs it, so that a peer whose
// messages all name their source takes none.
int32_t TuioClient::streamSource(int stream, const IpEndpointName& far) {
    auto slot = static_cast<std::size_t>(stream);
    if (slot >= streamSources.size()) streamSources.resize(slot + 1, -1);
    int32_t& id = streamSources[slot];
    if (id >= 0) {
        sources.at(id).stream = stream;
        return id;
    }
    if (id == refusedStream) return -1;
    auto now = std::chrono::steady_clock::now();
    if (sources.size() > static_cast<std::size_t>(maxSources) && !forgetSilentSource(now)) {
        reportInput("ignoring TUIO peer " + StreamPeers::nameOf(far) + " and those after it as stream " +
                    std::to_string(stream) + ": no more than " + std::to_string(maxSources) + " sources are kept");
        id = refusedStream;
        return -1;
    }
    Source source;
    source.name = StreamPeers::nameOf(far);
    source.stream = stream;
    source.heard = now;
    id = nextSourceId++;
    sources.emplace(id, source);
    return id;
}

void TuioClient::streamEnded(int stream) {
    for (auto& [id, source] : sources) {
        if (source.stream != stream) continue;
        source.stream = -1;
        const int32_t ended = id;
        store->forEach([ended](auto& profile) { profile.restartFrames(ended); });
        auto version2 = store->version2Sources.find(id);
        if (version2 != store->version2Sources.end()) version2->second.frames = FrameSequence();
    }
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
    if (streamWake >= 0) {
        uint64_t one = 1;
        static_cast<void>(write(streamWake, &one, sizeof one));
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(boundAddress);
    address.sin_port = htons(static_cast<uint16_t>(boundPort));
    sendto(wakeSocket, "", 0, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

// Deletes every tracked entity without callbacks. Pending entries stay for
// the first accepted frame after the next connect.
void TuioClient::releaseStore() {
    store->forEach([](auto& profile) { profile.release(); });
}

void TuioClient::addTuioListener(TuioListener* listener) { listenerList.push_back(listener); }

void TuioClient::removeTuioListener(TuioListener* listener) { listenerList.remove(listener); }

void TuioClient::lockObjectList() { store->of<ObjectProfile>().lock(); }
void TuioClient::unlockObjectList() { store->of<ObjectProfile>().unlock(); }
void TuioClient::lockCursorList() { store->of<CursorProfile>().lock(); }
void TuioClient::unlockCursorList() { store->of<CursorProfile>().unlock(); }
void TuioClient::lockBlobList() { store->of<BlobProfile>().lock(); }
void TuioClient::unlockBlobList() { store->of<BlobProfile>().unlock(); }

std::list<TuioObject*> TuioClient::getTuioObjects() { return store->of<ObjectProfile>().all(); }
std::list<TuioCursor*> TuioClient::getTuioCursors() { return store->of<CursorProfile>().all(); }
std::list<TuioBlob*> TuioClient::getTuioBlobs() { return store->of<BlobProfile>().all(); }
TuioObject* TuioClient::getTuioObject(long sessionId) {
    return store->of<ObjectProfile>().find(static_cast<int32_t>(sessionId));
}
TuioCursor* TuioClient::getTuioCursor(long sessionId) {
    return store->of<CursorProfile>().find(static_cast<int32_t>(sessionId));
}
TuioBlob* TuioClient::getTuioBlob(long sessionId) {
    return store->of<BlobProfile>().find(static_cast<int32_t>(sessionId));
}
std::list<TuioObject*> TuioClient::getTuioObjects(int sourceId) { return store->of<ObjectProfile>().all(sourceId); }
std::list<TuioCursor*> TuioClient::getTuioCursors(int sourceId) { return store->of<CursorProfile>().all(sourceId); }
std::list<TuioBlob*> TuioClient::getTuioBlobs(int sourceId) { return store->of<BlobProfile>().all(sourceId); }
TuioObject* TuioClient::getTuioObject(int sourceId, long sessionId) {
    return store->of<ObjectProfile>().find(sourceId, static_cast<int32_t>(sessionId));
}
TuioCursor* TuioClient::getTuioCursor(int sourceId, long sessionId) {
    return store->of<CursorProfile>().find(sourceId, static_cast<int32_t>(sessionId));
}
TuioBlob* TuioClient::getTuioBlob(int sourceId, long sessionId) {
    return store->of<BlobProfile>().find(sourceId, static_cast<int32_t>(sessionId));
}

void TuioClient::ProcessPacket(const char* data, int size, const IpEndpointName& remoteEndpoint) {
    processDatagramAt(data, size, remoteEndpoint, TuioTime::getSessionTime());
}

// A "source" names the sender of the rest of its datagram's messages of its
// profile; each datagram starts with the default source.
void TuioClient::processDatagramAt(const char* data, int size, const IpEndpointName& sender, TuioTime arrival) {
    arrivalTime = arrival;
    inDatagram = true;
    store->counters.countDatagram(static_cast<std::size_t>(std::max(size, 0)));
    store->forEach([this](auto& profile) { profile.datagramSource = packetSource; });
    processDatagram(data, size, sender);
    dropOpenFrame();
    inDatagram = false;
}

TuioTime TuioClient::arrival() const { return inDatagram ? arrivalTime : TuioTime::getSessionTime(); }

void TuioClient::processDatagram(const char* data, int size, const IpEndpointName& remoteEndpoint) {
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
        store->counters.countMalformedBundle();
        reportInput(std::string("malformed OSC bundle: ") + e.what());
    } catch (const osc::MalformedMessageException& e) {
        countMalformedMessage(store->counters, e);
        reportInput(std::string("malformed OSC message: ") + e.what());
    } catch (const osc::MalformedPacketException& e) {
        store->counters.countMalformedPacket();
        reportInput(std::string("malformed OSC packet: ") + e.what());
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
        store->counters.countMalformedBundle();
        reportInput(std::string("malformed OSC bundle: ") + e.what());
    } catch (const osc::MalformedMessageException& e) {
        countMalformedMessage(store->counters, e);
        reportInput(std::string("malformed OSC message: ") + e.what());
    }
}

void TuioClient::ProcessMessage(const osc::ReceivedMessage& message, const IpEndpointName&) {
    try {
        const char* address = message.AddressPattern();
        std::size_t length = std::strlen(address);
        bool known = store->withAddress(address, length, [&](auto& profile) {
            osc::ReceivedMessageArgumentStream args = message.ArgumentStream();
            const char* command;
            args >> command;
            processCommand(profile, command, args);
        });
        if (!known) known = processVersion2(message, address, length);
        if (!known) store->counters.countUnknownAddress();
    } catch (const osc::Exception& e) {
        store->counters.countBadArguments();
        reportInput(std::string("error parsing TUIO message: ") + message.AddressPattern() + " - " + e.what());
    }
}

// The profile's source for the rest of the datagram is its datagramSource,
// which a "source" message changes; -1 ignores the messages of a refused
// source.
template <class Profile>
void TuioClient::processCommand(Profile& profile, const char* command, osc::ReceivedMessageArgumentStream& args) {
    int32_t& sourceId = profile.datagramSource;
    if (sourceId == unresolvedStream && std::strcmp(command, "source") != 0)
        sourceId = streamSource(packetStream, packetFar);
    // Every OSC string fills at least four bytes of its message, so "set"
    // and its end compare as one word: the command of nearly every message.
    if (std::memcmp(command, "set", 4) == 0) {
        if (sourceId >= 0) profile.set(args, sourceId);
    } else if (std::strcmp(command, "alive") == 0) {
        if (sourceId >= 0) profile.alive(args, sourceId);
    } else if (std::strcmp(command, "fseq") == 0) {
        if (sourceId < 0) return;
        osc::int32 frame;
        args >> frame;
        Source& source = sources.at(sourceId);
        FrameSequence& frames = profile.framesOf(sourceId);
        int32_t latest = frames.latest();
        bool accepted = acceptFrame(source, frames, frame, arrival());
        if (accepted) {
            TuioFrame committed{frames.time(), Profile::Description::name, sourceId, source.name, source.address,
                                TuioVersion::v1, frame, 0, 0, 0};
            profile.commit(committed);
            notifyFrame(committed);
        } else {
            profile.drop(sourceId);
        }
        countFrame({sourceId, Profile::Description::name, frame, latest, accepted, frames.time(), TuioVersion::v1},
                   profile.countsOf(sourceId), profile.trackedCount(sourceId));
    } else if (std::strcmp(command, "source") == 0) {
        const char* name;
        args >> name;
        sourceId = sourceNamed(name, TuioVersion::v1);
        if (sourceId >= 0) sources.at(sourceId).stream = packetStream;
    }
}

void TuioClient::notifyFrame(const TuioFrame& frame) {
    for (TuioListener* listener : listenerList) listener->frameCommitted(frame);
}

// Out of line, so that counting does not change how the profiles' code is
// compiled into processCommand. A frame number not below the latest one
// before it is stamped with the time it first arrived, which then also times
// the frame here; any other frame is timed by its own datagram's arrival.
void TuioClient::countFrame(const CountedFrame& frame, ProfileCounters*& counts, std::size_t tracked) {
    Source& source = sources.at(frame.sourceId);
    if (counts == nullptr)
        counts = &store->counters.addProfile(frame.sourceId, source.name, source.address, frame.profile, frame.version);
    bool stamped = frame.number > 0 && frame.number >= frame.latest;
    counts->countFrame(frame.number, frame.accepted, stamped ? frame.time : arrival());
    counts->setTracked(tracked);
}

ClientStatistics TuioClient::getStatistics() const {
    ClientStatistics statistics = store->counters.snapshot();
    if (receiveSocket) statistics.receiveBufferBytes = static_cast<uint64_t>(receiveSocket->receiveBufferBytes());
    return statistics;
}

std::string TuioClient::getSourceName(int32_t sourceId) const {
    auto source = sources.find(sourceId);
    return source == sources.end() ? std::string() : source->second.name;
}

std::string TuioClient::getSourceAddress(int32_t sourceId) const {
    auto source = sources.find(sourceId);
    return source == sources.end() ? std::string() : source->second.address;
}

// An empty name is no name: the default source.
int32_t TuioClient::sourceNamed(const char* text, TuioVersion version) {
    if (*text == '\0') return 0;
    auto now = std::chrono::steady_clock::now();
    auto& ids = version == TuioVersion::v2 ? version2SourceIds : sourceIds;
    auto known = ids.find(text);
    if (known != ids.end()) {
        sources.at(known->second).heard = now;
        return known->second;
    }
    // Every source beside the default one counts: named ones of either
    // version and the peers of a stream.
    if (sources.size() > static_cast<std::size_t>(maxSources) && !forgetSilentSource(now)) {
        if (store->sourceRefusals.due(now))
            reportInput(std::string("ignoring TUIO source ") + text + ": no more than " + std::to_string(maxSources) +
                        " sources are kept");
        return -1;
    }
    std::string named(text);
    std::size_t at = named.find('@');
    Source source;
    source.name = named.substr(0, at);
    if (at != std::string::npos) source.address = named.substr(at + 1);
    source.heard = now;
    int32_t id = nextSourceId++;
    sources.emplace(id, source);
    ids.emplace(named, id);
    return id;
}

// The one silent longest, so that a tracker that merely paused is the last
// to lose its place; never one whose messages the datagram being read
// still carries.
bool TuioClient::forgetSilentSource(std::chrono::steady_clock::time_point now) {
    using Names = std::unordered_map<std::string, int32_t>;
    Names* chosenNames = nullptr;
    Names::iterator chosen;
    for (Names* names : {&sourceIds, &version2SourceIds}) {
        for (auto named = names->begin(); named != names->end(); ++named) {
            const int32_t id = named->second;
            const Source& source = sources.at(id);
            if (now - source.heard < sourceSilence) continue;
            if (chosenNames != nullptr && sources.at(chosen->second).heard <= source.heard) continue;
            bool free = true;
            store->forEach([&](auto& profile) {
                free = free && profile.trackedCount(id) == 0 && profile.datagramSource != id;
            });
            if (!free) continue;
            chosenNames = names;
            chosen = named;
        }
    }
    if (chosenNames == nullptr) return false;
    const int32_t id = chosen->second;
    store->forEach([id](auto& profile) { profile.forget(id); });
    store->forgetVersion2Source(id);
    store->counters.forgetSource(id);
    sources.erase(id);
    chosenNames->erase(chosen);
    return true;
}

// A newer frame is stamped with the time it arrived, unless another profile
// of the source has just stamped the same frame number: the profiles of a
// sender with one counter share their frame's time.
bool TuioClient::acceptFrame(Source& source, FrameSequence& frames, int32_t frame, TuioTime now) {
    switch (frames.take(frame)) {
        case FrameSequence::Step::late: return false;
        case FrameSequence::Step::again:
        case FrameSequence::Step::restart: return true;
        case FrameSequence::Step::newer:
            if (frame != source.stampedFrame) {
                source.stampTime = now;
                source.stampedFrame = frame;
            }
            break;
        case FrameSequence::Step::unsequenced: {
            // Unsequenced frames close together share one frame time. The
            // milliseconds wrap after about 24 days, so they are subtracted
            // modulo 2^32.
            auto nowMillis = static_cast<uint32_t>(now.getTotalMilliseconds());
            auto sinceStamp =
                static_cast<int32_t>(nowMillis - static_cast<uint32_t>(source.stampTime.getTotalMilliseconds()));
            if (sinceStamp > 100) {
                source.stampTime = now;
                source.stampedFrame = 0;
            }
            break;
        }
    }
    frames.setTime(source.stampTime);
    return true;
}

void TuioClient::reportInput(const std::string& line) { reportPeerInput(reports, line); }

// ---- TUIO 2.0 ----

bool TuioClient::processVersion2(const osc::ReceivedMessage& message, const char* address, std::size_t length) {
    osc::ReceivedMessageArgumentStream args = message.ArgumentStream();
    if (store->withComponentAddress(address, length, [&](auto& profile) { processComponent(profile, args); }))
        return true;
    if (isAddress(address, length, Version2Frame::frameAddress))
        openFrame(args);
    else if (isAddress(address, length, Version2Frame::aliveAddress))
        closeFrame(args);
    else if (isAddress(address, length, Version2Frame::symbolAddress))
        addSymbol(args);
    else
        return false;
    return true;
}

template <class Profile>
void TuioClient::processComponent(Profile& profile, osc::ReceivedMessageArgumentStream& args) {
    const Store::OpenFrame& frame = store->frame;
    if (frame.state == Store::OpenFrame::State::ignored) return;
    if (frame.state == Store::OpenFrame::State::none) throw OutsideFrame();
    profile.template set<TuioVersion::v2>(args, frame.sourceId);
}

// The frame stays ignored when its "frm" is malformed or names a source
// that is refused: its components are skipped without a line each.
void TuioClient::openFrame(osc::ReceivedMessageArgumentStream& args) {
    dropOpenFrame();
    Store::OpenFrame& frame = store->frame;
    frame.state = Store::OpenFrame::State::ignored;
    osc::int32 frameId, dimension;
    osc::TimeTag time;
    const char* source;
    args >> frameId >> time >> dimension >> source >> osc::EndMessage;
    // An unnamed frame from a peer of a listening stream is that peer's, as
    // an unnamed 1.1 bundle is.
    bool peers = *source == '\0' && packetSource == unresolvedStream;
    int32_t sourceId = peers ? streamSource(packetStream, packetFar) : sourceNamed(source, TuioVersion::v2);
    if (sourceId < 0) return;
    sources.at(sourceId).stream = packetStream;
    frame = {Store::OpenFrame::State::open, sourceId, frameId, dimension, time.value};
}

void TuioClient::addSymbol(osc::ReceivedMessageArgumentStream& args) {
    if (store->frame.state == Store::OpenFrame::State::ignored) return;
    if (store->frame.state == Store::OpenFrame::State::none) throw OutsideFrame();
    osc::int32 sessionId, typeUser, component;
    const char *group, *data;
    args >> sessionId >> typeUser >> component >> group >> data >> osc::EndMessage;
    store->symbols.add(sessionId, group, data);
}

// The frame's alive ids stand for every profile of its source. An accepted
// frame is committed profile by profile, each object taking its symbol on
// the way; a symbol whose object did not change goes to it afterwards.
// The listeners then hear of the frame once.
void TuioClient::closeFrame(osc::ReceivedMessageArgumentStream& args) {
    using State = Store::OpenFrame::State;
    const Store::OpenFrame frame = store->frame;
    if (frame.state == State::none) throw OutsideFrame();
    std::vector<int32_t>& ids = store->aliveIds;
    ids.clear();
    try {
        if (frame.state == State::open)
            while (!args.Eos()) {
                osc::int32 sessionId;
                args >> sessionId;
                ids.push_back(sessionId);
            }
    } catch (const osc::Exception&) {
        dropOpenFrame();
        throw;
    }
    if (frame.state == State::ignored) {
        store->frame.state = State::none;
        return;
    }
    if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
    store->frame.state = State::none;

    Source& source = sources.at(frame.sourceId);
    Store::Version2Source& version2 = store->version2Of(frame.sourceId);
    int32_t latest = version2.frames.latest();
    bool accepted = acceptFrame(source, version2.frames, frame.frameId, arrival());
    if (accepted) {
        const auto dimension = static_cast<uint32_t>(frame.dimension);
        TuioFrame committed{version2.frames.time(), TuioFrame::version2Profile, frame.sourceId, source.name,
                            source.address, TuioVersion::v2, frame.frameId, static_cast<int32_t>(dimension >> 16),
                            static_cast<int32_t>(dimension & 0xffff), frame.timeTag};
        PendingSymbols& symbols = store->symbols;
        auto giveSymbol = [&symbols](auto& entity) { symbols.giveTo(entity); };
        store->forEach([&](auto& profile) {
            profile.alive(ids, frame.sourceId);
            profile.commit(committed, giveSymbol);
        });
        ClientProfile<ObjectProfile>& objects = store->of<ObjectProfile>();
        symbols.forEachLeft([&](const PendingSymbols::Symbol& symbol) {
            TuioObject* object = objects.find(frame.sourceId, symbol.sessionId);
            if (object != nullptr && !symbol.sameAs(*object)) objects.touch(*object, committed, giveSymbol);
        });
        notifyFrame(committed);
    } else {
        store->forEach([&](auto& profile) { profile.drop(frame.sourceId); });
    }
    store->symbols.clear();
    std::size_t tracked = 0;
    store->forEach([&](auto& profile) { tracked += profile.trackedCount(frame.sourceId); });
    countFrame({frame.sourceId, TuioFrame::version2Profile, frame.frameId, latest, accepted, version2.frames.time(),
                TuioVersion::v2},
               version2.counts, tracked);
}

// A frame that did not end drops what it brought.
void TuioClient::dropOpenFrame() {
    Store::OpenFrame& frame = store->frame;
    if (frame.state == Store::OpenFrame::State::open)
        store->forEach([&](auto& profile) { profile.drop(frame.sourceId); });
    frame.state = Store::OpenFrame::State::none;
    store->symbols.clear();
}

}  // namespace TUIO
