// Memory over time: a client in this process fed by marovin-feed over
// 127.0.0.1 (objects that glide for the whole run, touches that come and go),
// with the resident memory and the heap in use read at the start and the end.
// Entities that left must leave nothing behind: what grows is the path of the
// entities still on the surface, one point per update.
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "CountingListener.h"
#include "FigureRow.h"
#include "support/ChildProcess.h"
#include "support/FreePortClient.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"

using namespace std::chrono_literals;

namespace {

struct Options {
    double seconds = 600;
    double warmUpSeconds = 5;
    int objects = 10;
    int cursors = 10;
    int framesPerSecond = 60;
};

long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

struct Sample {
    long residentBytes = 0;
    size_t heapBytes = 0;  // in use, as the allocator counts it
    long pathPoints = 0;   // of every tracked object and cursor
    long tracked = 0;
};

// With both lists locked the receive thread changes nothing; memory is read
// before the paths are counted, since counting copies them.
Sample sample(TUIO::TuioClient& client) {
    Sample s;
    client.lockObjectList();
    client.lockCursorList();
    s.heapBytes = mallinfo2().uordblks;
    s.residentBytes = residentBytes();
    for (TUIO::TuioObject* tobj : client.getTuioObjects()) s.pathPoints += static_cast<long>(tobj->getPath().size());
    for (TUIO::TuioCursor* tcur : client.getTuioCursors()) s.pathPoints += static_cast<long>(tcur->getPath().size());
    s.tracked = static_cast<long>(client.getTuioObjects().size() + client.getTuioCursors().size());
    client.unlockCursorList();
    client.unlockObjectList();
    return s;
}

std::string megabytes(double bytes) { return fixed(bytes / 1e6, 2) + " MB"; }

void sleepSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Waits until the client has removed every entity, as the feed's last
// bundles tell it to; false after the timeout.
bool waitUntilEmpty(TUIO::TuioClient& client, std::chrono::seconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!client.getTuioObjects().empty() || !client.getTuioCursors().empty()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

int soak(const Options& options) {
    FreePortClient bound = clientOnFreePort();
    TUIO::TuioClient& client = *bound.client;
    CountingListener counts;
    client.addTuioListener(&counts);
    client.connect(false);
    if (!client.isConnected()) {
        std::cerr << "memory_soak: the client did not connect" << std::endl;
        return 1;
    }
    const Sample empty = sample(client);

    ChildProcess feed({MAROVIN_FEED, "--port", std::to_string(bound.port), "--objects",
                       std::to_string(options.objects), "--cursors", std::to_string(options.cursors), "--fps",
                       std::to_string(options.framesPerSecond)},
                      {}, ChildProcess::ErrorOutput::Discarded);
    sleepSeconds(options.warmUpSeconds);
    const Sample start = sample(client);
    const int64_t removedAtStart = counts.removed;
    for (double done = 0; done < options.seconds; done += 60) {
        sleepSeconds(std::min(60.0, options.seconds - done));
        if (options.seconds > 60)
            std::cerr << "memory_soak: " << fixed(std::min(done + 60, options.seconds), 0) << " s, resident "
                      << megabytes(static_cast<double>(residentBytes())) << std::endl;
    }
    const Sample end = sample(client);
    const int64_t cameAndWent = counts.removed - removedAtStart;

    feed.stop(5s);
    bool emptied = waitUntilEmpty(client, 5s);
    const Sample after = sample(client);
    client.disconnect();

    // Every entity the feed added must be gone again once the feed has ended.
    if (!emptied || counts.added != counts.removed || end.pathPoints <= start.pathPoints) {
        std::cerr << "memory_soak: " << counts.added << " added, " << counts.removed << " removed, path points "
                  << start.pathPoints << " to " << end.pathPoints << std::endl;
        return 1;
    }
    const double grownBytes = static_cast<double>(end.heapBytes) - static_cast<double>(start.heapBytes);
    const long grownPoints = end.pathPoints - start.pathPoints;
    printFigureRow(
        "6. Memory over " + fixed(options.seconds, 0) + " s",
        "resident " + megabytes(static_cast<double>(start.residentBytes)) + " at the start, " +
            megabytes(static_cast<double>(end.residentBytes)) + " at the end; heap in use grew " +
            megabytes(grownBytes) + " for " + std::to_string(grownPoints) + " new path points: " +
            fixed(grownBytes / static_cast<double>(grownPoints), 1) + " bytes per path point",
        "entities that left leave nothing; only paths grow",
        "client fed by marovin-feed on 127.0.0.1 (" + std::to_string(options.objects) + " objects gliding, " +
            std::to_string(options.cursors) + " touches coming and going, " +
            std::to_string(options.framesPerSecond) + " frames/s); " + std::to_string(cameAndWent) +
            " entities came and went meanwhile; heap in use with nothing tracked: " +
            megabytes(static_cast<double>(empty.heapBytes)) + " before the feed, " +
            megabytes(static_cast<double>(after.heapBytes)) + " after it (glibc mallinfo2)");
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    Options options;
    try {
        OptionParser parser;
        parser.value({"--seconds"}, [&](const std::string& option, const std::string& value) {
            options.seconds = secondsValue(option, value, 0.5, 7200);
        });
        parser.value({"--warm-up"}, [&](const std::string& option, const std::string& value) {
            options.warmUpSeconds = secondsValue(option, value, 0.2, 60);
        });
        if (!parser.parse(argc, argv).empty()) throw OptionError("no arguments besides the options");
    } catch (const OptionError& error) {
        std::cerr << "memory_soak: " << error.what() << std::endl;
        return 2;
    }
    try {
        return soak(options);
    } catch (const std::exception& error) {
        std::cerr << "memory_soak: " << error.what() << std::endl;
        return 1;
    }
}
