// marovin-merge: receives several TUIO trackers, each on its own UDP port or
// stream or several sources on one port, and sends them on as one stream,
// until SIGINT or SIGTERM.
#include <iostream>

#include "ip/NetworkingUtils.h"
#include "tools/common/OptionParser.h"
#include "tools/common/StopSignal.h"
#include "tools/common/ToolVersion.h"
#include "tools/merge/MergeOptions.h"
#include "tools/merge/Merger.h"

namespace {

const int cannotListen = 1;
const int badUsage = 2;

}  // namespace

int main(int argc, char* argv[]) {
    MergeOptions options;
    try {
        options = MergeOptions::parse(argc, argv);
    } catch (const OptionError& error) {
        std::cerr << "marovin-merge: " << error.what() << " (see --help)" << std::endl;
        return badUsage;
    }
    if (options.help) {
        std::cout << MergeOptions::usage() << std::flush;
        return 0;
    }
    if (options.version) {
        std::cout << versionLine("marovin-merge") << std::flush;
        return 0;
    }
    // oscpack's lookup gives 0 for a name it cannot resolve; an endpoint
    // without a host sends to 127.0.0.1.
    if (!options.host.empty() && GetHostByName(options.host.c_str()) == 0) {
        std::cerr << "marovin-merge: unknown host '" << options.host << "' (see --help)" << std::endl;
        return badUsage;
    }

    // Before the clients start their receive threads, which so never take the signals.
    StopSignal stop;
    Merger merger(options, std::cerr);
    std::string failed;
    if (!merger.connect(failed)) {
        std::cerr << "marovin-merge: cannot listen on " << failed << std::endl;
        return cannotListen;
    }
    while (!stop.requested()) {
        stop.sleepFor(merger.tickInterval());
        merger.tick(Merger::Clock::now());
    }
    // From the main thread: the receive threads are stopped and joined here.
    merger.disconnect();
    return 0;
}
