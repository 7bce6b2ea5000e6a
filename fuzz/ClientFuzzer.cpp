// libFuzzer target: any bytes as a sequence of datagrams into one client,
// with a listener that reads every entity it is handed and checks what the
// client promises its listeners. A sanitizer report, a leak or a broken
// promise is a crash.
//
// The input is a mode byte, then datagrams separated by datagramSeparator;
// a piece longer than the largest UDP payload goes on as several datagrams.
// Mode 'S' sends each datagram to a connected client's port on 127.0.0.1
// and waits until its receive thread has processed it, while this thread
// reads the tracked lists under their locks; any other mode byte hands the
// datagrams straight to a client that is never connected. Either way the
// client's state (frames, removals, cursor ids) carries from one datagram
// to the next.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "ip/IpEndpointName.h"
#include "tuio/ReportSink.h"
#include "tuio/TuioClient.h"

namespace {

using namespace TUIO;

// Keep in step with SeedWriter.cpp and tuio.dict.
const char socketMode = 'S';
const char datagramSeparator[] = "\xffNEXT";
const std::size_t separatorLength = sizeof datagramSeparator - 1;
// The largest UDP payload over IPv4.
const std::size_t largestDatagram = 65507;
// How long the receive thread may take for one datagram before the run
// counts as hung; far above what any datagram costs.
const auto processingTimeout = std::chrono::seconds(5);

// Swallows what the client reports: nearly every input is malformed, and
// the error lines would drown the fuzzer's own output.
class DiscardedReports : public ReportSink {
public:
    void report(Kind, Stream, const std::string&) override {}
};

void require(bool holds, const char* promise) {
    if (holds) return;
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}

// Sums what it reads into a volatile, so that the reads are not optimised
// away and AddressSanitizer sees a use of a freed or half-made entity.
class EntityReader {
public:
    // Every value is widened before it is summed: ids may be any 32-bit value.
    void readObject(TuioObject* object) {
        readContainer(object);
        add({double(object->getSymbolID()), object->getAngle(), object->getRotationSpeed(),
             object->getRotationAccel()});
    }
    void readCursor(TuioCursor* cursor) {
        readContainer(cursor);
        add({double(cursor->getCursorID())});
    }
    void readBlob(TuioBlob* blob) {
        readContainer(blob);
        add({double(blob->getBlobID()), blob->getAngle(), blob->getWidth(), blob->getHeight(), blob->getArea(),
             blob->getRotationSpeed(), blob->getRotationAccel()});
    }
    void add(std::initializer_list<double> values) {
        for (double value : values) sink = sink + value;
    }

private:
    void readContainer(TuioContainer* entity) {
        add({double(entity->getSessionID()), double(entity->getSourceID()), double(entity->getSourceName().size()),
             double(entity->getSourceAddress().size()), double(entity->getTuioState()), entity->getX(), entity->getY(),
             entity->getXSpeed(), entity->getYSpeed(), entity->getMotionSpeed(), entity->getMotionAccel(),
             double(entity->getTuioTime().getSeconds()), double(entity->getStartTime().getMicroseconds())});
        for (const TuioPoint& point : entity->getPath()) add({point.getX(), point.getY()});
    }

    volatile double sink = 0;
};

// Reads each entity completely while the client says it is valid and
// checks the promises of every callback.
class CheckingListener : public TuioListener {
public:
    explicit CheckingListener(TuioClient& client) : client(client) {}

    void addTuioObject(TuioObject* object) override {
        reader.readObject(object);
        require(object->getTuioState() == Added, "an added object is in state Added");
        require(client.getTuioObject(object->getSourceID(), object->getSessionID()) == object,
                "an added object is tracked");
    }
    void updateTuioObject(TuioObject* object) override {
        reader.readObject(object);
        require(client.getTuioObject(object->getSourceID(), object->getSessionID()) == object,
                "an updated object is tracked");
    }
    void removeTuioObject(TuioObject* object) override {
        reader.readObject(object);
        require(object->getTuioState() == Removed, "a removed object is in state Removed");
        require(client.getTuioObject(object->getSourceID(), object->getSessionID()) == object,
                "a removed object is tracked until its callbacks return");
    }
    void addTuioCursor(TuioCursor* cursor) override {
        reader.readCursor(cursor);
        require(cursor->getTuioState() == Added, "an added cursor is in state Added");
        require(client.getTuioCursor(cursor->getSourceID(), cursor->getSessionID()) == cursor,
                "an added cursor is tracked");
    }
    void updateTuioCursor(TuioCursor* cursor) override {
        reader.readCursor(cursor);
        require(client.getTuioCursor(cursor->getSourceID(), cursor->getSessionID()) == cursor,
                "an updated cursor is tracked");
    }
    void removeTuioCursor(TuioCursor* cursor) override {
        reader.readCursor(cursor);
        require(cursor->getTuioState() == Removed, "a removed cursor is in state Removed");
        require(client.getTuioCursor(cursor->getSourceID(), cursor->getSessionID()) == cursor,
                "a removed cursor is tracked until its callbacks return");
    }
    void addTuioBlob(TuioBlob* blob) override {
        reader.readBlob(blob);
        require(blob->getTuioState() == Added, "an added blob is in state Added");
        require(client.getTuioBlob(blob->getSourceID(), blob->getSessionID()) == blob,
                "an added blob is tracked");
    }
    void updateTuioBlob(TuioBlob* blob) override {
        reader.readBlob(blob);
        require(client.getTuioBlob(blob->getSourceID(), blob->getSessionID()) == blob,
                "an updated blob is tracked");
    }
    void removeTuioBlob(TuioBlob* blob) override {
        reader.readBlob(blob);
        require(blob->getTuioState() == Removed, "a removed blob is in state Removed");
        require(client.getTuioBlob(blob->getSourceID(), blob->getSessionID()) == blob,
                "a removed blob is tracked until its callbacks return");
    }

    // After every commit: the store holds no two entities of one source with
    // one session id, and no two touches or blobs of one source share an id.
    void refresh(TuioTime frameTime) override {
        reader.add({double(frameTime.getSeconds())});
        std::set<std::pair<int32_t, int32_t>> objectSessions, cursorSessions, blobSessions;
        std::set<std::pair<int32_t, int32_t>> cursorIds, blobIds;
        for (TuioObject* object : client.getTuioObjects()) {
            reader.readObject(object);
            require(objectSessions.insert({object->getSourceID(), object->getSessionID()}).second,
                    "object session ids are unique within a source");
        }
        for (TuioCursor* cursor : client.getTuioCursors()) {
            reader.readCursor(cursor);
            require(cursorSessions.insert({cursor->getSourceID(), cursor->getSessionID()}).second,
                    "cursor session ids are unique within a source");
            require(cursorIds.insert({cursor->getSourceID(), cursor->getCursorID()}).second,
                    "cursor ids are unique within a source");
            require(cursor->getCursorID() >= 0, "a tracked cursor has a cursor id");
        }
        for (TuioBlob* blob : client.getTuioBlobs()) {
            reader.readBlob(blob);
            require(blobSessions.insert({blob->getSourceID(), blob->getSessionID()}).second,
                    "blob session ids are unique within a source");
            require(blobIds.insert({blob->getSourceID(), blob->getBlobID()}).second,
                    "blob ids are unique within a source");
            require(blob->getBlobID() >= 0, "a tracked blob has a blob id");
        }
    }

private:
    TuioClient& client;
    EntityReader reader;
};

// A client that counts the datagrams its receive loop has handed over, so
// that the sender can wait for each one.
class CountingClient : public TuioClient {
public:
    CountingClient() : TuioClient(0) {}

    void ProcessPacket(const char* data, int size, const IpEndpointName& remoteEndpoint) override {
        TuioClient::ProcessPacket(data, size, remoteEndpoint);
        std::lock_guard<std::mutex> lock(mutex);
        ++processed;
        changed.notify_all();
    }

    // Waits up to the timeout for the count to reach the given number.
    bool waitUntilProcessed(long count, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return processed >= count; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    long processed = 0;  // mutex
};

// The input cut into its datagrams, each in a buffer of exactly its size,
// so that AddressSanitizer sees a read past the end of any of them.
std::vector<std::vector<char>> splitDatagrams(const uint8_t* data, size_t size) {
    std::vector<std::vector<char>> datagrams;
    const char* rest = reinterpret_cast<const char*>(data);
    const char* end = rest + size;
    for (;;) {
        const char* cut = static_cast<const char*>(memmem(rest, static_cast<size_t>(end - rest), datagramSeparator,
                                                          separatorLength));
        const char* pieceEnd = cut == nullptr ? end : cut;
        do {
            size_t length = std::min(static_cast<size_t>(pieceEnd - rest), largestDatagram);
            datagrams.emplace_back(rest, rest + length);
            rest += length;
        } while (rest < pieceEnd);
        if (cut == nullptr) return datagrams;
        rest = cut + separatorLength;
    }
}

void processDirectly(const std::vector<std::vector<char>>& datagrams) {
    TuioClient client(0);
    CheckingListener listener(client);
    client.addTuioListener(&listener);
    for (const std::vector<char>& datagram : datagrams) {
        std::unique_ptr<char[]> exact(new char[datagram.size()]);
        if (!datagram.empty()) std::memcpy(exact.get(), datagram.data(), datagram.size());
        client.ProcessPacket(exact.get(), static_cast<int>(datagram.size()), IpEndpointName());
    }
}

// What an application's own thread does meanwhile: reads every tracked
// entity under the list locks.
void readUnderLocks(TuioClient& client, EntityReader& reader) {
    client.lockObjectList();
    for (TuioObject* object : client.getTuioObjects()) reader.readObject(object);
    client.unlockObjectList();
    client.lockCursorList();
    for (TuioCursor* cursor : client.getTuioCursors()) reader.readCursor(cursor);
    client.unlockCursorList();
    client.lockBlobList();
    for (TuioBlob* blob : client.getTuioBlobs()) reader.readBlob(blob);
    client.unlockBlobList();
}

void processOverSocket(const std::vector<std::vector<char>>& datagrams) {
    auto client = std::make_unique<CountingClient>();
    int port = client->getBoundPort();
    require(port > 0, "a client on port 0 binds a free port");
    CheckingListener listener(*client);
    client->addTuioListener(&listener);
    client->connect(false);
    require(client->isConnected(), "a bound client connects");

    int out = socket(AF_INET, SOCK_DGRAM, 0);
    require(out >= 0, "a UDP socket can be made");
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    require(::connect(out, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0, "a UDP socket connects to loopback");

    EntityReader reader;
    long sent = 0;
    for (const std::vector<char>& datagram : datagrams) {
        require(send(out, datagram.data(), datagram.size(), 0) == static_cast<ssize_t>(datagram.size()),
                "a datagram of at most 65 507 bytes is sent whole");
        ++sent;
        auto deadline = std::chrono::steady_clock::now() + processingTimeout;
        while (!client->waitUntilProcessed(sent, std::chrono::milliseconds(0))) {
            require(std::chrono::steady_clock::now() < deadline, "each datagram is processed within 5 s");
            readUnderLocks(*client, reader);
            client->waitUntilProcessed(sent, std::chrono::milliseconds(1));
        }
    }
    close(out);
    readUnderLocks(*client, reader);
    client->disconnect();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static DiscardedReports discard;
    ReportSink::setProcessSink(&discard);
    return 0;
}

// A fresh client per input keeps every run reproducible from its bytes
// alone; its destructor frees whatever the datagrams left tracked or
// pending, so anything still allocated afterwards is a leak.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<std::vector<char>> datagrams = splitDatagrams(data + 1, size - 1);
    if (static_cast<char>(data[0]) == socketMode)
        processOverSocket(datagrams);
    else
        processDirectly(datagrams);
    return 0;
}
