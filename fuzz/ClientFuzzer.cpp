// libFuzzer target: any bytes as one datagram to a fresh client, with a
// listener that reads every entity it is handed and checks what the client
// promises its listeners. A sanitizer report, a leak or a broken promise
// is a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <list>
#include <set>
#include <streambuf>

#include "ip/IpEndpointName.h"
#include "tuio/TuioClient.h"

namespace {

using namespace TUIO;

// Swallows what the client writes: nearly every input is malformed, and
// the error lines would drown the fuzzer's own output.
class DiscardBuffer : public std::streambuf {
protected:
    int overflow(int ch) override { return traits_type::not_eof(ch); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

void require(bool holds, const char* promise) {
    if (holds) return;
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}

// Reads each entity completely while the client says it is valid, so that
// AddressSanitizer sees a use of a freed or half-made entity at once.
class CheckingListener : public TuioListener {
public:
    explicit CheckingListener(TuioClient& client) : client(client) {}

    void addTuioObject(TuioObject* object) override {
        readObject(object);
        require(object->getTuioState() == Added, "an added object is in state Added");
        require(client.getTuioObject(object->getSessionID()) == object, "an added object is tracked");
    }
    void updateTuioObject(TuioObject* object) override {
        readObject(object);
        require(client.getTuioObject(object->getSessionID()) == object, "an updated object is tracked");
    }
    void removeTuioObject(TuioObject* object) override {
        readObject(object);
        require(object->getTuioState() == Removed, "a removed object is in state Removed");
        require(client.getTuioObject(object->getSessionID()) == object,
                "a removed object is tracked until its callbacks return");
    }
    void addTuioCursor(TuioCursor* cursor) override {
        readCursor(cursor);
        require(cursor->getTuioState() == Added, "an added cursor is in state Added");
        require(client.getTuioCursor(cursor->getSessionID()) == cursor, "an added cursor is tracked");
    }
    void updateTuioCursor(TuioCursor* cursor) override {
        readCursor(cursor);
        require(client.getTuioCursor(cursor->getSessionID()) == cursor, "an updated cursor is tracked");
    }
    void removeTuioCursor(TuioCursor* cursor) override {
        readCursor(cursor);
        require(cursor->getTuioState() == Removed, "a removed cursor is in state Removed");
        require(client.getTuioCursor(cursor->getSessionID()) == cursor,
                "a removed cursor is tracked until its callbacks return");
    }

    // After every commit: the store holds no two entities with one session
    // id, and no two touches share a cursor id.
    void refresh(TuioTime frameTime) override {
        add({double(frameTime.getSeconds())});
        std::set<int32_t> objectSessions, cursorSessions, cursorIds;
        for (TuioObject* object : client.getTuioObjects()) {
            readObject(object);
            require(objectSessions.insert(object->getSessionID()).second, "object session ids are unique");
        }
        for (TuioCursor* cursor : client.getTuioCursors()) {
            readCursor(cursor);
            require(cursorSessions.insert(cursor->getSessionID()).second, "cursor session ids are unique");
            require(cursorIds.insert(cursor->getCursorID()).second, "cursor ids are unique");
            require(cursor->getCursorID() >= 0, "a tracked cursor has a cursor id");
        }
    }

private:
    // Every value is widened before it is summed: ids may be any 32-bit value.
    void readContainer(TuioContainer* entity) {
        add({double(entity->getSessionID()), double(entity->getTuioState()), entity->getX(), entity->getY(),
             entity->getXSpeed(), entity->getYSpeed(), entity->getMotionSpeed(), entity->getMotionAccel(),
             double(entity->getTuioTime().getSeconds()), double(entity->getStartTime().getMicroseconds())});
        for (const TuioPoint& point : entity->getPath()) add({point.getX(), point.getY()});
    }
    void readObject(TuioObject* object) {
        readContainer(object);
        add({double(object->getSymbolID()), object->getAngle(), object->getRotationSpeed(),
             object->getRotationAccel()});
    }
    void readCursor(TuioCursor* cursor) {
        readContainer(cursor);
        add({double(cursor->getCursorID())});
    }
    void add(std::initializer_list<double> values) {
        for (double value : values) sink = sink + value;
    }

    TuioClient& client;
    // Keeps the reads from being optimised away.
    volatile double sink = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static DiscardBuffer discard;
    std::cout.rdbuf(&discard);
    std::cerr.rdbuf(&discard);
    return 0;
}

// A fresh client per input keeps every run reproducible from its bytes
// alone; its destructor frees whatever the datagram left tracked or pending,
// so anything still allocated afterwards is a leak.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TuioClient client(0);
    CheckingListener listener(client);
    client.addTuioListener(&listener);
    client.ProcessPacket(reinterpret_cast<const char*>(data), static_cast<int>(size), IpEndpointName());
    return 0;
}
