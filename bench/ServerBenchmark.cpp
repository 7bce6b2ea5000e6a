// The cost of committing a frame in which every registered entity was
// touched: time per set message (or TUIO 2.0 component) and heap
// allocations per frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "UnreadPort.h"
#include "tuio/TuioServer.h"

// Every allocation of this program is counted.
namespace {
std::atomic<std::size_t> allocations{0};

void* countedAllocation(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

// Out of line, so that the compiler never pairs a free it inlined with an
// operator new it can see.
__attribute__((noinline)) void release(void* memory) { std::free(memory); }
}  // namespace

void* operator new(std::size_t size) {
    if (void* memory = countedAllocation(size)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* memory = countedAllocation(size)) return memory;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return countedAllocation(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return countedAllocation(size); }
void operator delete(void* memory) noexcept { release(memory); }
void operator delete[](void* memory) noexcept { release(memory); }
void operator delete(void* memory, std::size_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { release(memory); }

namespace {

using namespace TUIO;

enum class Kind { cursors, objects, blobs };

// Arguments: number of entities, packet size in bytes.
template <Kind kind>
void commitFrameOf(benchmark::State& state, TuioVersion version) {
    const int entities = int(state.range(0));
    UnreadPort sink;
    TuioTime::initSession();
    SenderOptions options;
    options.port = sink.port();
    options.packetBytes = int(state.range(1));
    options.version = version;
    TuioServer sender(options);
    const TuioTime frameTime(100);
    sender.initFrame(frameTime);
    std::size_t beforeSetUp = allocations.load();
    TuioCursor* firstCursor = nullptr;
    TuioObject* firstObject = nullptr;
    TuioBlob* firstBlob = nullptr;
    for (int i = 0; i < entities; ++i) {
        if (kind == Kind::cursors) {
            TuioCursor* tcur = sender.addTuioCursor(0.001f * i, 0.5f);
            if (!firstCursor) firstCursor = tcur;
        } else if (kind == Kind::objects) {
            TuioObject* tobj = sender.addTuioObject(i, 0.5f, 0.001f * i, 0.1f);
            if (!firstObject) firstObject = tobj;
        } else {
            TuioBlob* tblb = sender.addTuioBlob(0.5f, 0.001f * i, 0.1f, 0.05f, 0.02f, 0.001f);
            if (!firstBlob) firstBlob = tblb;
        }
    }
    sender.commitFrame();
    if (allocations.load() == beforeSetUp) {
        state.SkipWithError("the allocation counter saw no allocation while entities were created");
        return;
    }

    std::size_t before = allocations.load();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The same frame time keeps every entity touched; an external
        // update marks the profile as changed without touching the entity.
        sender.initFrame(frameTime);
        if (kind == Kind::cursors)
            sender.updateExternalTuioCursor(firstCursor);
        else if (kind == Kind::objects)
            sender.updateExternalTuioObject(firstObject);
        else
            sender.updateExternalTuioBlob(firstBlob);
        sender.commitFrame();
    }
    std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    std::size_t counted = allocations.load() - before;

    state.counters["allocs_per_frame"] = double(counted) / double(state.iterations());
    state.counters["set_messages"] = entities;
    // Wall time, sending included: one datagram per packet-full of set messages.
    state.counters["ns_per_set"] = elapsed.count() / (double(state.iterations()) * entities);

    // The sender leaves what is still registered to its caller.
    for (TuioCursor* tcur : sender.getTuioCursors()) sender.removeTuioCursor(tcur);
    for (TuioObject* tobj : sender.getTuioObjects()) sender.removeTuioObject(tobj);
    for (TuioBlob* tblb : sender.getTuioBlobs()) sender.removeTuioBlob(tblb);
}

template <Kind kind>
void commitTouchedFrame(benchmark::State& state) {
    commitFrameOf<kind>(state, TuioVersion::v1);
}
template <Kind kind>
void commitTouchedVersion2Frame(benchmark::State& state) {
    commitFrameOf<kind>(state, TuioVersion::v2);
}

void sizes(benchmark::internal::Benchmark* benchmark) {
    for (int entities : {10, 100})
        for (int packetSize : {1500, 65507}) benchmark->Args({entities, packetSize});
}

BENCHMARK_TEMPLATE(commitTouchedFrame, Kind::cursors)->Apply(sizes);
BENCHMARK_TEMPLATE(commitTouchedFrame, Kind::objects)->Apply(sizes);
BENCHMARK_TEMPLATE(commitTouchedFrame, Kind::blobs)->Apply(sizes);
BENCHMARK_TEMPLATE(commitTouchedVersion2Frame, Kind::cursors)->Apply(sizes);
BENCHMARK_TEMPLATE(commitTouchedVersion2Frame, Kind::objects)->Apply(sizes);
BENCHMARK_TEMPLATE(commitTouchedVersion2Frame, Kind::blobs)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
