// marovin-feed: sends a living TUIO scene to a receiver, frame by frame with
// the session clock, until its duration is up or SIGINT or SIGTERM arrives.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "events/StoppableOutput.h"
#include "tools/common/CommandLine.h"
#include "tools/common/HostLookup.h"
#include "tools/common/StopSignal.h"
#include "tools/common/WithoutSetupLines.h"
#include "tools/feed/FeedOptions.h"
#include "tools/feed/FeedScene.h"
#include "tuio/TuioContainer.h"
#include "tuio/TuioServer.h"
#include "tuio/TuioTime.h"

using Clock = std::chrono::steady_clock;

namespace {

double seconds(TUIO::TuioTime time) { return time.getSeconds() + time.getMicroseconds() / 1e6; }

// Named from its first bundle on, so that no receiver sees an unnamed source
// of it.
std::unique_ptr<TUIO::TuioServer> openServer(const FeedOptions& options, TUIO::ReportSink& reports) {
    TUIO::SenderOptions sender;
    sender.host = options.host;
    sender.port = options.port;
    sender.packetBytes = options.bufferBytes;
    sender.sourceName = options.source;
    sender.version = options.outVersion;
    sender.reports = &reports;
    if (options.to) return std::make_unique<TUIO::TuioServer>(*options.to, sender);
    return std::make_unique<TUIO::TuioServer>(sender);
}

// What the feed sends where, said as it starts.
std::string startLine(const FeedOptions& o) {
    std::ostringstream line;
    line << "marovin-feed: sending " << o.objects << " objects" << (o.blobs > 0 ? ", " : " and ") << o.cursors
         << " cursors";
    if (o.blobs > 0) line << " and " << o.blobs << " blobs";
    if (o.to)
        line << " to " << o.to->toString();
    else
        line << " to " << o.host << " port " << o.port;
    line << " at " << o.framesPerSecond << " frames per second";
    if (!o.source.empty()) line << " as " << o.source;
    if (o.outVersion == TUIO::TuioVersion::v2) line << ", in TUIO 2.0";
    return line.str();
}

// Until the duration is up, a stop is requested, or standard output, which
// the -v lines go to, has been closed.
void run(TUIO::TuioServer& server, const FeedOptions& options, const StopSignal& stop, StoppableOutput& output) {
    server.setVerbose(options.verbose);
    if (options.fullStateSeconds > 0) server.enablePeriodicMessages(options.fullStateSeconds);
    FeedScene scene(server, options.objects, options.cursors, options.blobs);

    auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / options.framesPerSecond));
    Clock::time_point nextFrame = Clock::now();
    while (!stop.requested() && std::cout) {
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
    if (std::optional<int> status = readCommandLine("marovin-feed", argc, argv, options)) return *status;
    switch (options.to ? HostReach::Ipv4 : lookUpHost(options.host)) {
        case HostReach::Ipv4: break;
        case HostReach::Ipv6Only:
            std::cerr << "marovin-feed: host '" << options.host << "' is IPv6 only; the feed sends over IPv4 only"
                      << " (see --help)" << std::endl;
            return badUsage;
        case HostReach::Unknown:
            std::cerr << "marovin-feed: unknown host '" << options.host << "' (see --help)" << std::endl;
            return badUsage;
    }

    // A closed standard output then fails the -v lines instead of killing
    // the feed, which ends as on SIGINT and withdraws its scene.
    signal(SIGPIPE, SIG_IGN);
    StopSignal stop;
    TUIO::TuioTime::initSession();
    // The scene's entities are the sender's, and nothing reads their paths:
    // a point per update of each would make a large scene grow the feed's
    // memory for minutes. The last point, from which the motion is derived,
    // is enough.
    TUIO::TuioContainer::setMaxPathLength(1);
    // The verbose lines go to standard output from this thread, which takes
    // the stop signals only while it sleeps: a stop signal waiting there
    // ends a wait for a stalled output.
    StoppableOutput output(std::cout, STDOUT_FILENO, {SIGINT, SIGTERM});
    // The library reports a socket it cannot set up on standard output, which
    // belongs to the -v lines; the feed says so itself, on standard error.
    WithoutSetupLines reports;
    // Destroying the server announces empty profiles, so the receiver
    // forgets the scene when the feed ends.
    std::unique_ptr<TUIO::TuioServer> server = openServer(options, reports);
    if (!server->isConnected() && options.to) {
        std::cerr << "marovin-feed: " << reports.lastSetupLine() << std::endl;
        return runTimeFailure;
    }
    if (!server->isConnected()) {
        std::cerr << "marovin-feed: cannot send to " << options.host << " port " << options.port
                  << ": the system refused a socket for it" << std::endl;
        return runTimeFailure;
    }
    std::cerr << startLine(options) << std::endl;
    run(*server, options, stop, output);
    return 0;
}
