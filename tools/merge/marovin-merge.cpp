// marovin-merge: receives several TUIO trackers, each on its own UDP port or
// several sources on one port, and sends them on as one stream, until
// SIGINT or SIGTERM.
#include <iostream>
#include <optional>

#include "tools/common/CommandLine.h"
#include "tools/common/StopSignal.h"
#include "tools/common/UdpAddress.h"
#include "tools/common/UdpPortTrouble.h"
#include "tools/merge/MergeOptions.h"
#include "tools/merge/Merger.h"
#include "tuio/TuioContainer.h"

int main(int argc, char* argv[]) {
    MergeOptions options;
    if (std::optional<int> status = readCommandLine("marovin-merge", argc, argv, options)) return *status;
    // The destination resolved as the sender will resolve it: a merge that
    // sends to one of its own ports would feed itself.
    try {
        UdpAddress to = UdpAddress::resolve("--to", options.host, options.port);
        for (const MergeInput& input : options.inputs)
            if (to.loopsBackTo(input.port))
                throw OptionError("--to " + to.text + " would send everything back to itself");
    } catch (const OptionError& error) {
        std::cerr << "marovin-merge: " << error.what() << " (see --help)" << std::endl;
        return badUsage;
    }

    // Before the clients start their receive threads, which so never take the signals.
    StopSignal stop;
    // Nothing here reads an entity's path, neither of the inputs nor of the
    // output: the last point, from which the motion is derived, is enough.
    TUIO::TuioContainer::setMaxPathLength(1);
    Merger merger(options, std::cerr);
    int failedPort = 0;
    if (!merger.connect(failedPort)) {
        std::cerr << "marovin-merge: " << cannotListenLine(failedPort) << std::endl;
        return runTimeFailure;
    }
    while (!stop.requested()) {
        stop.sleepFor(merger.tickInterval());
        merger.tick(Merger::Clock::now());
    }
    // From the main thread: the receive threads are stopped and joined here.
    merger.disconnect();
    return 0;
}
