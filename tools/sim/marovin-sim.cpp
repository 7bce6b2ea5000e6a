// marovin-sim: a surface in the browser that sends real TUIO. Serves one
// page and its WebSocket of JSON commands, and sends what the commands make
// of the scene through the library's sender, frame by frame, until SIGINT or
// SIGTERM.
#include <arpa/inet.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "events/JsonLine.h"
#include "tools/common/CommandLine.h"
#include "tools/common/StopSignal.h"
#include "tools/common/WithoutSetupLines.h"
#include "tools/http/WebServer.h"
#include "tools/http/WebTable.h"
#include "tools/sim/SimOptions.h"
#include "tools/sim/SimPage.h"
#include "tools/sim/SimScene.h"
#include "tools/sim/SimSender.h"
#include "tools/sim/SimStream.h"
#include "tuio/TuioContainer.h"
#include "tuio/SenderOptions.h"
#include "tuio/TuioServer.h"
#include "tuio/TuioTime.h"
#include "tuio/TuioVersion.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// What a command may be at most; the page's are about a hundred bytes.
const std::size_t commandBytes = 1024;
// A page that answers no ping for this long has lost its connection, and its touches lift.
const auto commandIdleTimeout = 6s;
// With nothing changing, a frame at least this often, which carries the keep-alive.
const auto idleFrameInterval = 1s;
// An entity that moved and stays unchanged this long is stopped on the wire:
// longer than the pointer events of a slow drag are apart, short enough to seem at once.
const auto stillTime = 50ms;

// Named from its first bundle on, so that no receiver sees an unnamed source
// of it. The library's setup lines would go to standard output, which
// belongs to the page's address; the simulator tells a socket it cannot set
// up itself, on standard error.
std::unique_ptr<TUIO::TuioServer> openSender(const SimOptions& options, TUIO::ReportSink& reports) {
    TUIO::SenderOptions sender;
    sender.sourceName = options.source;
    sender.version = options.outVersion;
    sender.reports = &reports;
    return std::make_unique<TUIO::TuioServer>(options.to, sender);
}

// The first message of every client of /commands: where TUIO goes, and the bounds.
std::string greeting(const SimOptions& o) {
    JsonLine line;
    line.field("message", "simulator").field("version", MAROVIN_VERSION).field("to", o.toText);
    line.field("tuio_version", TUIO::versionName(o.outVersion));
    line.field("fps", int32_t(o.framesPerSecond));
    if (o.source.empty())
        line.nullField("source");
    else
        line.field("source", o.source);
    line.field("aspect_width", int32_t(o.aspectWidth)).field("aspect_height", int32_t(o.aspectHeight));
    line.count("max_objects", SimScene::maxObjects).count("max_blobs", SimScene::maxBlobs);
    line.count("max_touches", SimScene::maxTouches).count("largest_id", uint64_t(SimCommand::largestSymbol));
    return line.count("command_bytes", commandBytes).str();
}

// How long an entity stays unchanged before it is stopped: the still time,
// or two frames when they are further apart.
Clock::duration stillFor(Clock::duration period) { return std::max<Clock::duration>(stillTime, 2 * period); }

// Frames as the scene changes: at once, but never two closer than the
// period; while something still moves, until it has been stopped; and once
// a second when nothing changes. A frame that had to wait goes out on the
// schedule, so that the time a wake-up overshoots does not add up.
void run(SimScene& scene, SimSender& sender, const StopSignal& stop, Clock::duration period) {
    Clock::time_point lastFrame = Clock::now() - period;
    while (!stop.requested()) {
        pollfd change{scene.changeDescriptor(), POLLIN, 0};
        stop.poll(&change, 1, sender.moving() ? stillFor(period) : Clock::duration(idleFrameInterval));
        Clock::time_point due = lastFrame + period;
        if (Clock::now() < due) {
            stop.sleepFor(due - Clock::now());
            lastFrame = due;
        } else {
            lastFrame = Clock::now();
        }
        if (stop.requested()) break;
        sender.sendFrame(TUIO::TuioTime::getSessionTime(), scene.takeChanges());
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    SimOptions options;
    if (std::optional<int> status = readCommandLine("marovin-sim", argc, argv, options)) return *status;

    // Before any other thread starts, so that none of them takes the signals.
    StopSignal stop;
    TUIO::TuioTime::initSession();
    // Nothing here reads an entity's path: the last point, from which the
    // motion is derived, is enough, however long a drag lasts.
    TUIO::TuioContainer::setMaxPathLength(1);
    WithoutSetupLines reports;
    std::unique_ptr<TUIO::TuioServer> tuio = openSender(options, reports);
    if (!tuio->isConnected() && options.to.isStream()) {
        std::cerr << "marovin-sim: " << reports.lastSetupLine() << std::endl;
        return runTimeFailure;
    }
    if (!tuio->isConnected()) {
        std::cerr << "marovin-sim: cannot send to " << options.toText << ": the system refused a socket for it"
                  << std::endl;
        return runTimeFailure;
    }
    if (options.fullStateSeconds > 0) tuio->enablePeriodicMessages(options.fullStateSeconds);

    SimScene scene;
    WebTable table;
    SimStream commands(scene, table, greeting(options), std::cerr);
    std::unique_ptr<WebServer> server;
    try {
        WebSite site{"marovin-sim",
                     &simPage(),
                     {{"/commands", &commands, false, commandBytes,
                       std::chrono::duration_cast<std::chrono::seconds>(commandIdleTimeout)}},
                     options.allowedHosts};
        server = std::make_unique<WebServer>(options.http.address, options.http.port, std::move(site));
    } catch (const std::runtime_error& error) {
        std::cerr << "marovin-sim: " << error.what() << std::endl;
        return runTimeFailure;
    }
    {
        const auto period = std::chrono::duration_cast<Clock::duration>(1s) / options.framesPerSecond;
        SimSender sender(*tuio, table, std::chrono::duration_cast<std::chrono::milliseconds>(stillFor(period)).count());
        server->start();
        std::cout << "serving the simulator on http://" << options.http.address << ":" << server->port()
                  << "/, sending TUIO to " << options.toText << std::endl;
        run(scene, sender, stop, period);
        // No command comes in once the server is stopped; then the receiver
        // is told that everything is gone.
        server->stop();
        sender.withdraw(TUIO::TuioTime::getSessionTime());
    }
    return 0;
}
