// marovin-feed: sends a living TUIO scene to a receiver, frame by frame with
// the session clock, until its duration is up or SIGINT or SIGTERM arrives.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>

#include "ip/NetworkingUtils.h"
#include "tools/FeedOptions.h"
#include "tools/FeedScene.h"
#include "tools/OptionParser.h"
#include "tools/StopSignal.h"
#include "tools/ToolVersion.h"
#include "tuio/TuioServer.h"
#include "tuio/TuioTime.h"
#include "viewer/StoppableOutput.h"

using Clock = std::chrono::steady_clock;

namespace {

const int badUsage = 2;

double seconds(TUIO::TuioTime time) { return time.getSeconds() + time.getMicroseconds() / 1e6; }

void run(const FeedOptions& options, const StopSignal& stop) {
    TUIO::TuioTime::initSession();
    // The verbose lines go to standard output from this thread, which takes
    // the stop signals only while it sleeps: a stop signal waiting there
    // ends a wait for a stalled output.
    StoppableOutput output(std::cout, STDOUT_FILENO, {SIGINT, SIGTERM});
    // Destroying the server announces empty profiles, so the receiver
    // forgets the scene when the feed ends.
    TUIO::TuioServer server(options.host.c_str(), options.port, options.bufferBytes);
    server.setVerbose(options.verbose);
    if (options.fullStateSeconds > 0) server.enablePeriodicMessages(options.fullStateSeconds);
    FeedScene scene(server, options.objects, options.cursors);

    auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / options.framesPerSecond));
    Clock::time_point nextFrame = Clock::now();
    while (!stop.requested()) {
        TUIO::TuioTime now = TUIO::TuioTime::getSessionTime();
        if (options.durationSeconds > 0 && seconds(now) >= options.durationSeconds) break;
        scene.advance(now);
        // A late frame moves the schedule instead of being made up for with a burst.
        nextFrame = std::max(nextFrame + period, Clock::now());
        stop.sleepFor(nextFrame - Clock::now());
    }
    // The lines of the closing frame are written only if the output takes them at once.
    if (stop.requested()) output.stop();
}

}  // namespace

int main(int argc, char* argv[]) {
    FeedOptions options;
    try {
        options = FeedOptions::parse(argc, argv);
    } catch (const OptionError& error) {
        std::cerr << "marovin-feed: " << error.what() << " (see --help)" << std::endl;
        return badUsage;
    }
    if (options.help) {
        std::cout << FeedOptions::usage() << std::flush;
        return 0;
    }
    if (options.version) {
        std::cout << versionLine("marovin-feed") << std::flush;
        return 0;
    }
    // oscpack's lookup gives 0 for a name it cannot resolve.
    if (GetHostByName(options.host.c_str()) == 0) {
        std::cerr << "marovin-feed: unknown host '" << options.host << "' (see --help)" << std::endl;
        return badUsage;
    }

    StopSignal stop;
    std::cerr << "marovin-feed: sending " << options.objects << " objects and " << options.cursors
              << " cursors to " << options.host << " port " << options.port << " at " << options.framesPerSecond
              << " frames per second" << std::endl;
    run(options, stop);
    return 0;
}
