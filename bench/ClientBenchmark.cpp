// The client's cost per "set" message (or TUIO 2.0 component) on steady
// streams of frames in which every entity moves, beside a floor that only
// parses the same datagrams with oscpack and reads every argument.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "CountingListener.h"
#include "TuioFrames.h"
#include "ip/IpEndpointName.h"
#include "tools/common/WithoutSetupLines.h"
#include "tuio/TuioClient.h"

namespace {

using namespace TUIO;

// Frames kept in memory: the stream cycles through them, with the frame
// number rewritten each time so that it only grows.
constexpr int streamLength = 256;

std::vector<Packet> makeStream(Profile profile, int entities, TuioVersion version) {
    std::vector<Packet> stream;
    const std::vector<int32_t> ids = sessionRange(100, entities);
    for (int frame = 1; frame <= streamLength; ++frame) stream.push_back(framePacket(profile, ids, frame, version));
    return stream;
}

void reportPerSet(benchmark::State& state, int entities) {
    state.counters["per_set"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * entities,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The client names its port on standard output, where the results table
// goes; here it does not.
std::unique_ptr<TuioClient> quietClient() {
    static WithoutSetupLines reports;
    ClientOptions options;
    options.port = 0;
    options.reports = &reports;
    return std::make_unique<TuioClient>(options);
}

// A connected client, as the viewer runs it (its receive thread waits on a
// port nobody sends to), so each step takes the list locks as it would.
void clientStream(benchmark::State& state, Profile profile, TuioVersion version = TuioVersion::v1) {
    const int entities = static_cast<int>(state.range(0));
    std::vector<Packet> stream = makeStream(profile, entities, version);
    std::unique_ptr<TuioClient> owned = quietClient();
    TuioClient& client = *owned;
    PlainCountingListener listener;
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
        Packet& packet = stream[static_cast<size_t>(frame) % streamLength];
        setFrameNumber(packet, ++frame, version);
        client.ProcessPacket(packet.data(), static_cast<int>(packet.size()), sender);
    }
    client.disconnect();
    if (listener.added != entities || listener.removed != 0 ||
        listener.updated != static_cast<int64_t>(state.iterations()) * entities)
        state.SkipWithError("the client did not apply every frame as an update of every entity");
    reportPerSet(state, entities);
}

// What any receiver pays before it can act on a datagram.
void parseStream(benchmark::State& state, Profile profile, TuioVersion version = TuioVersion::v1) {
    const int entities = static_cast<int>(state.range(0));
    std::vector<Packet> stream = makeStream(profile, entities, version);
    int32_t frame = 1;
    for (auto _ : state) {
        Packet& packet = stream[static_cast<size_t>(frame) % streamLength];
        setFrameNumber(packet, ++frame, version);
        benchmark::DoNotOptimize(parseFloor(packet));
    }
    reportPerSet(state, entities);
}

void BM_ClientObjects(benchmark::State& state) { clientStream(state, Profile::objects); }
void BM_FloorObjects(benchmark::State& state) { parseStream(state, Profile::objects); }
void BM_ClientCursors(benchmark::State& state) { clientStream(state, Profile::cursors); }
void BM_FloorCursors(benchmark::State& state) { parseStream(state, Profile::cursors); }
void BM_ClientBlobs(benchmark::State& state) { clientStream(state, Profile::blobs); }
void BM_FloorBlobs(benchmark::State& state) { parseStream(state, Profile::blobs); }
// The same scenes as TUIO 2.0 tokens, pointers and bounds.
void BM_Client2Objects(benchmark::State& state) { clientStream(state, Profile::objects, TuioVersion::v2); }
void BM_Client2Cursors(benchmark::State& state) { clientStream(state, Profile::cursors, TuioVersion::v2); }
void BM_Client2Blobs(benchmark::State& state) { clientStream(state, Profile::blobs, TuioVersion::v2); }
void BM_Floor2Objects(benchmark::State& state) { parseStream(state, Profile::objects, TuioVersion::v2); }
void BM_Floor2Cursors(benchmark::State& state) { parseStream(state, Profile::cursors, TuioVersion::v2); }
void BM_Floor2Blobs(benchmark::State& state) { parseStream(state, Profile::blobs, TuioVersion::v2); }

}  // namespace

BENCHMARK(BM_ClientObjects)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_FloorObjects)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_ClientCursors)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_FloorCursors)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_ClientBlobs)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_FloorBlobs)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_Client2Objects)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_Client2Cursors)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_Client2Blobs)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_Floor2Objects)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_Floor2Cursors)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_Floor2Blobs)->Arg(1)->Arg(10)->Arg(100);

BENCHMARK_MAIN();
