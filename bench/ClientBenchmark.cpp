// The client's cost per "set" message on steady streams of frames in which
// every entity moves, beside a floor that only parses the same datagrams
// with oscpack and reads every argument.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "ip/IpEndpointName.h"
#include "osc/OscOutboundPacketStream.h"
#include "osc/OscReceivedElements.h"
#include "tuio/TuioClient.h"

namespace {

using namespace TUIO;

enum class Profile { objects, cursors, blobs };

const char* address(Profile profile) {
    return profile == Profile::objects ? "/tuio/2Dobj" : profile == Profile::cursors ? "/tuio/2Dcur" : "/tuio/2Dblb";
}

// Frames kept in memory: the stream cycles through them, with the frame
// number rewritten each time so that it only grows.
constexpr int streamLength = 256;

using Datagram = std::vector<char>;

// One frame of one profile as a sender writes it: "alive" with every id,
// a "set" per entity with values of this frame, then "fseq". Frame numbers
// start at 1; the number is the datagram's last four bytes.
Datagram makeFrame(Profile profile, int entities, int frame) {
    Datagram buffer(128 + 96 * entities);
    osc::OutboundPacketStream out(buffer.data(), buffer.size());
    out << osc::BeginBundleImmediate << osc::BeginMessage(address(profile)) << "alive";
    for (int i = 0; i < entities; ++i) out << osc::int32(100 + i);
    out << osc::EndMessage;
    for (int i = 0; i < entities; ++i) {
        float phase = 0.05f * frame + 0.3f * i;
        float x = 0.5f + 0.4f * std::sin(phase), y = 0.5f + 0.4f * std::cos(phase);
        float xSpeed = 0.02f * std::cos(phase), ySpeed = -0.02f * std::sin(phase);
        out << osc::BeginMessage(address(profile)) << "set" << osc::int32(100 + i);
        if (profile == Profile::objects)
            out << osc::int32(i) << x << y << phase << xSpeed << ySpeed << 0.05f << 0.01f << 0.001f;
        else if (profile == Profile::blobs)
            out << x << y << phase << 0.1f + 0.01f * std::sin(phase) << 0.05f << 0.004f << xSpeed << ySpeed << 0.05f
                << 0.01f << 0.001f;
        else
            out << x << y << xSpeed << ySpeed << 0.01f;
        out << osc::EndMessage;
    }
    out << osc::BeginMessage(address(profile)) << "fseq" << osc::int32(frame) << osc::EndMessage
        << osc::EndBundle;
    buffer.resize(out.Size());
    return buffer;
}

std::vector<Datagram> makeStream(Profile profile, int entities) {
    std::vector<Datagram> stream;
    for (int frame = 1; frame <= streamLength; ++frame) stream.push_back(makeFrame(profile, entities, frame));
    return stream;
}

void setFrameNumber(Datagram& datagram, int32_t frame) {
    auto value = static_cast<uint32_t>(frame);
    char* end = datagram.data() + datagram.size();
    for (int byte = 1; byte <= 4; ++byte, value >>= 8) end[-byte] = static_cast<char>(value & 0xff);
}

// Counts the callbacks, so a run whose frames were not applied is caught.
class CountingListener : public TuioListener {
public:
    void addTuioObject(TuioObject*) override { ++added; }
    void updateTuioObject(TuioObject*) override { ++updated; }
    void removeTuioObject(TuioObject*) override { ++removed; }
    void addTuioCursor(TuioCursor*) override { ++added; }
    void updateTuioCursor(TuioCursor*) override { ++updated; }
    void removeTuioCursor(TuioCursor*) override { ++removed; }
    void addTuioBlob(TuioBlob*) override { ++added; }
    void updateTuioBlob(TuioBlob*) override { ++updated; }
    void removeTuioBlob(TuioBlob*) override { ++removed; }
    void refresh(TuioTime) override { ++refreshed; }

    int64_t added = 0, updated = 0, removed = 0, refreshed = 0;
};

void reportPerSet(benchmark::State& state, int entities) {
    state.counters["per_set"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * entities,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The client names its port on standard output, where the results table goes.
std::unique_ptr<TuioClient> quietClient() {
    std::ostringstream announcement;
    std::streambuf* console = std::cout.rdbuf(announcement.rdbuf());
    auto client = std::make_unique<TuioClient>(0);
    std::cout.rdbuf(console);
    return client;
}

// A connected client, as the viewer runs it (its receive thread waits on a
// port nobody sends to), so each step takes the list locks as it would.
void clientStream(benchmark::State& state, Profile profile) {
    const int entities = static_cast<int>(state.range(0));
    std::vector<Datagram> stream = makeStream(profile, entities);
    std::unique_ptr<TuioClient> owned = quietClient();
    TuioClient& client = *owned;
    CountingListener listener;
    client.addTuioListener(&listener);
    client.connect(false);
    if (!client.isConnected()) {
        state.SkipWithError("the client could not bind a port");
        return;
    }
    const IpEndpointName sender;
    // The first frame adds the entities; every timed frame moves them all.
    client.ProcessPacket(stream[0].data(), static_cast<int>(stream[0].size()), sender);
    int32_t frame = 1;
    for (auto _ : state) {
        Datagram& datagram = stream[static_cast<size_t>(frame) % streamLength];
        setFrameNumber(datagram, ++frame);
        client.ProcessPacket(datagram.data(), static_cast<int>(datagram.size()), sender);
    }
    client.disconnect();
    if (listener.added != entities || listener.removed != 0 ||
        listener.updated != static_cast<int64_t>(state.iterations()) * entities)
        state.SkipWithError("the client did not apply every frame as an update of every entity");
    reportPerSet(state, entities);
}

void readMessage(const osc::ReceivedMessage& message, float& sink) {
    sink += static_cast<float>(message.AddressPattern()[1]);
    for (auto arg = message.ArgumentsBegin(); arg != message.ArgumentsEnd(); ++arg) {
        if (arg->IsInt32())
            sink += static_cast<float>(arg->AsInt32());
        else if (arg->IsFloat())
            sink += arg->AsFloat();
        else if (arg->IsString())
            sink += static_cast<float>(arg->AsString()[0]);
    }
}

void readBundle(const osc::ReceivedBundle& bundle, float& sink) {
    for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element) {
        if (element->IsBundle())
            readBundle(osc::ReceivedBundle(*element), sink);
        else
            readMessage(osc::ReceivedMessage(*element), sink);
    }
}

// What any receiver pays before it can act on a datagram.
void parseStream(benchmark::State& state, Profile profile) {
    const int entities = static_cast<int>(state.range(0));
    std::vector<Datagram> stream = makeStream(profile, entities);
    int32_t frame = 1;
    float sink = 0;
    for (auto _ : state) {
        Datagram& datagram = stream[static_cast<size_t>(frame) % streamLength];
        setFrameNumber(datagram, ++frame);
        osc::ReceivedPacket packet(datagram.data(), static_cast<osc::osc_bundle_element_size_t>(datagram.size()));
        if (packet.IsBundle())
            readBundle(osc::ReceivedBundle(packet), sink);
        else
            readMessage(osc::ReceivedMessage(packet), sink);
        benchmark::DoNotOptimize(sink);
    }
    reportPerSet(state, entities);
}

void BM_ClientObjects(benchmark::State& state) { clientStream(state, Profile::objects); }
void BM_FloorObjects(benchmark::State& state) { parseStream(state, Profile::objects); }
void BM_ClientCursors(benchmark::State& state) { clientStream(state, Profile::cursors); }
void BM_FloorCursors(benchmark::State& state) { parseStream(state, Profile::cursors); }
void BM_ClientBlobs(benchmark::State& state) { clientStream(state, Profile::blobs); }
void BM_FloorBlobs(benchmark::State& state) { parseStream(state, Profile::blobs); }

}  // namespace

BENCHMARK(BM_ClientObjects)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_FloorObjects)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_ClientCursors)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_FloorCursors)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_ClientBlobs)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_FloorBlobs)->Arg(1)->Arg(10)->Arg(100);

BENCHMARK_MAIN();
