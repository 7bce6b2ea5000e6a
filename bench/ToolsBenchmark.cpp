// What the tools cost: one frame of the feed's scene, sent, by the size of
// the scene; and one event line of marovin-log, as text and as JSON.
#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>

#include "UnreadPort.h"
#include "events/EventLog.h"
#include "events/EventLog.h"
#include "tools/feed/FeedScene.h"
#include "tuio/TuioObject.h"
#include "tuio/TuioServer.h"

namespace {

using namespace TUIO;

// Arguments: objects, touches, datagram size. Frames 1/60 s apart, so the
// touches land and lift as they do in a real run.
void feedFrame(benchmark::State& state) {
    UnreadPort port;
    TuioServer server("127.0.0.1", port.port(), int(state.range(2)));
    FeedScene scene(server, int(state.range(0)), int(state.range(1)));
    long frame = 0;
    for (auto _ : state) scene.advance(TuioTime(long(++frame * 1000 / 60)));
    state.counters["entities"] = double(state.range(0) + state.range(1));
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(feedFrame)->Args({4, 3, 1500})->Args({100, 100, 1500})->Args({260, 260, 1500})->Args({700, 700, 4096});

// Swallows what is written, as a fast reader at the end of a pipe would.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

TuioObject movingObject() {
    TuioObject tobj(TuioTime(1, 0), 12, 4, 0.5f, 0.25f, 1.5f);
    tobj.update(TuioTime(1, 40000), 0.51f, 0.26f, 1.6f);
    return tobj;
}

void textLine(benchmark::State& state) {
    NullBuffer buffer;
    std::ostream out(&buffer);
    EventLog log(out);
    TuioObject tobj = movingObject();
    for (auto _ : state) log.update(tobj);
}
BENCHMARK(textLine);

void jsonLine(benchmark::State& state) {
    NullBuffer buffer;
    std::ostream out(&buffer);
    EventLog log(out, LineFormat::json);
    TuioObject tobj = movingObject();
    for (auto _ : state) log.update(tobj);
}
BENCHMARK(jsonLine);

}  // namespace

BENCHMARK_MAIN();
