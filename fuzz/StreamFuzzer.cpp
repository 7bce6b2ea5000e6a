// libFuzzer target: any bytes as a TCP or WebSocket stream, the way a peer
// could send them, into the readers that cut packets out of streams. What
// a reader makes of a stream must not depend on how the reads fall: the
// stream is read once whole and once in reads of sizes drawn from the
// input, and both must give the same packets (or messages) and stop alike.
// No packet may exceed the bound. A sanitizer report, a leak or a broken
// promise is a crash.
//
// The input is a mode byte (size framing, SLIP, WebSocket frames or a
// server's handshake answer), a byte that seeds the read sizes, then the
// stream.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tuio/detail/PacketFraming.h"
#include "tuio/detail/WebSocketFrames.h"

namespace {

using namespace TUIO;

const std::size_t bound = PacketFraming::largestPacket;

void brokenPromise(const char* what) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

// What a reader made of a stream: its packets or events, in order, and
// whether it gave the stream up.
struct Outcome {
    std::vector<std::string> said;
    bool gaveUp = false;
    bool operator==(const Outcome& other) const { return said == other.said && gaveUp == other.gaveUp; }
};

// Read sizes of 1 to 300 bytes from the seed; a negative seed reads the
// stream whole.
class Reads {
public:
    explicit Reads(int seed) : random(seed), whole(seed < 0) {}
    std::size_t next(std::size_t left) {
        if (whole) return left;
        return std::min<std::size_t>(left, std::uniform_int_distribution<std::size_t>(1, 300)(random));
    }

private:
    std::minstd_rand random;
    bool whole;
};

// Hands the stream to feed(data, size, reason) in reads of the seed's
// sizes until it refuses one; whether it did.
template <class Feed>
bool gaveUp(const std::string& stream, int seed, Feed feed) {
    Reads reads(seed);
    std::string reason;
    for (std::size_t at = 0, size; at < stream.size(); at += size) {
        size = reads.next(stream.size() - at);
        if (!feed(stream.data() + at, size, reason)) {
            if (reason.empty()) brokenPromise("a stream given up without a reason");
            return true;
        }
    }
    return false;
}

Outcome deframe(TuioEndpoint::Framing framing, const std::string& stream, int seed) {
    PacketDeframer deframer(framing);
    Outcome outcome;
    auto packet = [&](const char* data, std::size_t size) {
        if (size > bound) brokenPromise("a deframed packet beyond the bound");
        outcome.said.emplace_back(data, size);
    };
    outcome.gaveUp = gaveUp(stream, seed, [&](const char* data, std::size_t size, std::string& reason) {
        return deframer.feed(data, size, packet, reason);
    });
    return outcome;
}

struct Heard : WebSocketReader::Events {
    void binaryMessage(const char* data, std::size_t size) override {
        if (size > bound) brokenPromise("a WebSocket message beyond the bound");
        said.push_back("binary " + std::string(data, size));
    }
    void textMessage() override { said.push_back("text"); }
    void ping(const char* data, std::size_t size) override {
        // A control frame carries at most 125 bytes.
        if (size > 125) brokenPromise("a ping beyond 125 bytes");
        said.push_back("ping " + std::string(data, size));
    }
    void closeFrame() override { said.push_back("close"); }
    std::vector<std::string> said;
};

Outcome readFrames(const std::string& stream, int seed) {
    WebSocketReader reader(bound);
    Heard heard;
    Outcome outcome;
    outcome.gaveUp = gaveUp(stream, seed, [&](const char* data, std::size_t size, std::string& reason) {
        return reader.feed(data, size, heard, reason);
    });
    outcome.said = heard.said;
    return outcome;
}

// The answer's length must lie within what was received, and a refusal
// must say why.
void readAnswer(const std::string& received) {
    const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
    std::size_t headerBytes = 0;
    std::string reason;
    switch (WebSocketFrames::readAnswer(received, key, headerBytes, reason)) {
        case WebSocketFrames::Answer::accepted:
            if (headerBytes == 0 || headerBytes > received.size()) brokenPromise("headers beyond what came");
            break;
        case WebSocketFrames::Answer::refused:
            if (reason.empty()) brokenPromise("a refusal without a reason");
            break;
        case WebSocketFrames::Answer::incomplete: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int mode = data[0] % 4;
    const int seed = data[1];
    const std::string stream(reinterpret_cast<const char*>(data) + 2, size - 2);
    switch (mode) {
        case 0:
        case 1: {
            auto framing = mode == 0 ? TuioEndpoint::Framing::size : TuioEndpoint::Framing::slip;
            if (!(deframe(framing, stream, -1) == deframe(framing, stream, seed)))
                brokenPromise("the packets depend on how the reads fall");
            break;
        }
        case 2:
            if (!(readFrames(stream, -1) == readFrames(stream, seed)))
                brokenPromise("the messages depend on how the reads fall");
            break;
        default: readAnswer(stream);
    }
    return 0;
}
