// marovin-merge: receives several TUIO trackers, each on its own UDP port or
// stream or several sources on one port, and sends them on as one stream,
// until SIGINT or SIGTERM.
#include <iostream>
#include <optional>

#include "ip/NetworkingUtils.h"
#include "tools/common/CommandLine.h"
#include "tools/common/StopSignal.h"
#include "tools/merge/MergeOptions.h"
#include "tools/merge/Merger.h"
#include "tuio/TuioContainer.h"

int main(int argc, char* argv[]) {
    MergeOptions options;
    if (std::optional<int> status = readCommandLine("marovin-merge", argc, argv, options)) return *status;
    // oscpack's lookup gives 0 for a name it cannot resolve; an endpoint
    // without a host sends to 127.0.0.1.
    if (!options.host.empty() && GetHostByName(options.host.c_str()) == 0) {
        std::cerr << "marovin-merge: unknown host '" << options.host << "' (see --help)" << std::endl;
        return badUsage;
    }

    // Before the clients start their receive threads, which so never take the signals.
    StopSignal stop;
    // Nothing here reads an entity's path, neither of the inputs nor of the
    // output: the last point, from which the motion is derived, is enough.
    TUIO::TuioContainer::setMaxPathLength(1);
    Merger merger(options, std::cerr);
    std::string failed;
    if (!merger.connect(failed)) {
        std::cerr << "marovin-merge: " << failed << std::endl;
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
