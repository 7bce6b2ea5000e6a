// What the client's store costs once it runs for long and when a sender is
// hostile, each on a connected client fed packets in this process:
//  - heap allocations per "set" and ns per "set" beside the oscpack floor,
//    for 10 entities moving in every frame once their paths are full;
//  - CPU for one datagram of 2 000 "fseq" with 13 000 objects tracked;
//  - CPU for four frames of 40 000 new touches, beside as many new objects.
// CPU is this thread's own: the packets are processed here, not on the
// client's receive thread, which waits on a port nobody sends to.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "CountingListener.h"
#include "FigureRow.h"
#include "TuioFrames.h"
#include "ip/IpEndpointName.h"
#include "support/FreePortClient.h"
#include "tools/common/OptionParser.h"
#include "tuio/TuioClient.h"

namespace {

std::atomic<bool> countingAllocations{false};
std::atomic<long> allocationCount{0};

}  // namespace

// Every heap allocation of the process passes here; counted only while a
// measurement asks for it.
void* operator new(std::size_t size) {
    if (countingAllocations.load(std::memory_order_relaxed)) allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using Clock = std::chrono::steady_clock;
using TUIO::TuioClient;

struct Options {
    int steadyFrames = 20000;  // per timed repetition
    int repetitions = 7;
    int stormObjects = 13000;
    int stormMessages = 2000;
    int burstTouches = 40000;
    int burstFrames = 4;
};

const int steadyEntities = 10;
const int streamLength = 256;  // frames kept in memory, cycled with growing numbers

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void process(TuioClient& client, const Packet& packet) {
    static const IpEndpointName sender;
    client.ProcessPacket(packet.data(), static_cast<int>(packet.size()), sender);
}

// A connected client as the viewer runs it, so that every step takes the list
// locks as it would there, with a listener that counts. Packets are processed
// on this thread, which alone reads the counts.
struct ConnectedClient {
    ConnectedClient() : bound(clientOnFreePort()) {
        client().addTuioListener(&counts);
        client().connect(false);
        if (!client().isConnected()) throw std::runtime_error("the client did not connect");
    }
    ~ConnectedClient() { client().disconnect(); }
    TuioClient& client() { return *bound.client; }

    FreePortClient bound;
    PlainCountingListener counts;
};

size_t shortestPath(TuioClient& client, Profile profile) {
    size_t shortest = SIZE_MAX;
    if (profile == Profile::objects)
        for (TUIO::TuioObject* tobj : client.getTuioObjects()) shortest = std::min(shortest, tobj->getPath().size());
    else
        for (TUIO::TuioCursor* tcur : client.getTuioCursors()) shortest = std::min(shortest, tcur->getPath().size());
    return shortest;
}

struct Steady {
    double allocationsPerSet = 0;
    double clientNsPerSet = 0;
    double floorNsPerSet = 0;
    size_t pathLength = 0;
};

// Frames of 10 entities that all move, after enough frames to fill every path.
Steady steadyState(const Options& options, Profile profile) {
    std::vector<Packet> stream;
    const std::vector<int32_t> ids = sessionRange(100, steadyEntities);
    for (int frame = 1; frame <= streamLength; ++frame) stream.push_back(framePacket(profile, ids, frame));
    int32_t frame = 0;
    auto runFrames = [&](TuioClient& client, long count) {
        for (long k = 0; k < count; ++k) {
            Packet& packet = stream[static_cast<size_t>(++frame) % streamLength];
            setFrameNumber(packet, frame);
            process(client, packet);
        }
    };

    ConnectedClient connected;
    TuioClient& client = connected.client();
    const size_t limit = TUIO::TuioContainer::getMaxPathLength();
    if (limit == 0) throw std::runtime_error("paths are unlimited: they never fill");
    runFrames(client, static_cast<long>(limit) + 16);
    Steady result;
    result.pathLength = shortestPath(client, profile);
    if (result.pathLength != limit) throw std::runtime_error("the paths did not fill up to their limit");

    const int64_t updatesBefore = connected.counts.updated;
    allocationCount = 0;
    countingAllocations = true;
    runFrames(client, options.steadyFrames);
    countingAllocations = false;
    const double sets = static_cast<double>(options.steadyFrames) * steadyEntities;
    result.allocationsPerSet = static_cast<double>(allocationCount.load()) / sets;

    std::vector<double> clientNs, floorNs;
    volatile float sink = 0;  // keeps the floor's reads
    for (int r = 0; r < options.repetitions; ++r) {
        auto start = Clock::now();
        runFrames(client, options.steadyFrames);
        clientNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / sets);
        start = Clock::now();
        for (int k = 0; k < options.steadyFrames; ++k)
            sink = sink + parseFloor(stream[static_cast<size_t>(k) % streamLength]);
        floorNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / sets);
    }
    const int64_t expected = static_cast<int64_t>(options.steadyFrames) * (options.repetitions + 1) * steadyEntities;
    if (connected.counts.updated - updatesBefore != expected || connected.counts.removed != 0)
        throw std::runtime_error("the client did not apply every frame as an update of every entity");
    result.clientNsPerSet = median(clientNs);
    result.floorNsPerSet = median(floorNs);
    return result;
}

// CPU of one datagram of fseq messages, every one a new frame that changes
// nothing, with many objects tracked; the median of three.
double fseqStormSeconds(const Options& options) {
    ConnectedClient connected;
    TuioClient& client = connected.client();
    process(client, framePacket(Profile::objects, sessionRange(1, options.stormObjects), 1));
    if (static_cast<int>(client.getTuioObjects().size()) != options.stormObjects)
        throw std::runtime_error("the storm's objects were not all tracked");
    std::vector<double> seconds;
    int32_t nextFrame = 2;
    for (int r = 0; r < 3; ++r) {
        Packet storm = fseqStormPacket(Profile::objects, options.stormMessages, nextFrame);
        nextFrame += options.stormMessages;
        const int64_t refreshedBefore = connected.counts.refreshed;
        double start = threadCpuSeconds();
        process(client, storm);
        seconds.push_back(threadCpuSeconds() - start);
        if (connected.counts.refreshed - refreshedBefore != options.stormMessages)
            throw std::runtime_error("not every fseq of the storm was committed");
    }
    if (static_cast<int>(client.getTuioObjects().size()) != options.stormObjects || connected.counts.removed != 0)
        throw std::runtime_error("the storm changed what was tracked");
    return median(seconds);
}

// CPU of frames in which every entity is new and every earlier one gone.
double burstSeconds(const Options& options, Profile profile) {
    std::vector<Packet> frames;
    for (int f = 0; f < options.burstFrames; ++f)
        frames.push_back(framePacket(profile, sessionRange(1 + f * options.burstTouches, options.burstTouches), f + 1));
    ConnectedClient connected;
    double start = threadCpuSeconds();
    for (const Packet& frame : frames) process(connected.client(), frame);
    double seconds = threadCpuSeconds() - start;
    const int64_t all = static_cast<int64_t>(options.burstFrames) * options.burstTouches;
    if (connected.counts.added != all || connected.counts.removed != all - options.burstTouches)
        throw std::runtime_error("the burst's entities were not all added and removed");
    return seconds;
}

void report(const Options& options) {
    Steady objects = steadyState(options, Profile::objects);
    Steady cursors = steadyState(options, Profile::cursors);
    const std::string steadyMethod =
        "connected client, ProcessPacket on frames of " + std::to_string(steadyEntities) +
        " entities that all move, once every path holds its limit of " + std::to_string(objects.pathLength) +
        " points; ";
    printFigureRow("7. Client allocations per set, path full",
                   "objects " + fixed(objects.allocationsPerSet, 3) + ", cursors " +
                       fixed(cursors.allocationsPerSet, 3),
                   "0",
                   steadyMethod + "heap allocations of " + withThousands(options.steadyFrames) +
                       " frames counted by a replaced global operator new");
    auto ratio = [](const Steady& s) {
        return fixed(s.clientNsPerSet, 0) + " ns per set, floor " + fixed(s.floorNsPerSet, 0) + " ns: " +
               fixed(s.clientNsPerSet / s.floorNsPerSet, 2) + "x";
    };
    printFigureRow("8. Client ns per set at 10 per frame, path full",
                   "objects " + ratio(objects) + "; cursors " + ratio(cursors), "at most 1.5x the floor",
                   steadyMethod + "median of " + std::to_string(options.repetitions) + " runs of " +
                       withThousands(options.steadyFrames) +
                       " frames; floor: oscpack parsing the same packets and reading every argument");

    double storm = fseqStormSeconds(options);
    printFigureRow("9. fseq storm", fixed(storm * 1000, 1) + " ms CPU per datagram",
                   "under 10 ms CPU per datagram",
                   "one bundle of " + withThousands(options.stormMessages) + " \"fseq\" (each a new frame, nothing " +
                       "pending, alive list unchanged) with " + withThousands(options.stormObjects) +
                       " objects tracked; CPU time of the processing thread, median of 3");

    double touches = burstSeconds(options, Profile::cursors);
    double newObjects = burstSeconds(options, Profile::objects);
    printFigureRow("10. New touches burst",
                   fixed(touches, 2) + " s CPU, " + fixed(newObjects, 2) + " s for as many new objects: " +
                       fixed(touches / newObjects, 1) + "x",
                   "within 3x the figure for new objects",
                   std::to_string(options.burstFrames) + " frames of " + withThousands(options.burstTouches) +
                       " new touches each, every earlier one lifted (packets built beforehand, processed in " +
                       "this thread); CPU time of the processing thread");
}

}  // namespace

int main(int argc, char* argv[]) {
    Options options;
    try {
        bool quick = false;
        OptionParser parser;
        parser.flag({"--quick"}, quick);
        if (!parser.parse(argc, argv).empty()) throw OptionError("no arguments besides the options");
        if (quick) options = {200, 3, 1300, 200, 2000, 4};
    } catch (const OptionError& error) {
        std::cerr << "client_costs: " << error.what() << std::endl;
        return 2;
    }
    try {
        report(options);
    } catch (const std::exception& error) {
        std::cerr << "client_costs: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
