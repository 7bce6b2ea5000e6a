// Viewer drawing: the viewer on a virtual X server of its own, fed moving
// objects by marovin-feed over 127.0.0.1, timed by a probe preloaded into it
// (viewer_draw_probe): how long each frame holds the object lock, and how
// many passes per second the main loop keeps.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "FigureRow.h"
#include "UdpDrops.h"
#include "support/ChildProcess.h"
#include "support/XvfbServer.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"

using namespace std::chrono_literals;

namespace {

struct Options {
    int objects = 1000;
    double seconds = 10;
    double warmUpSeconds = 3;
};

// One line of the probe's report.
struct DrawFigures {
    long passes = 0;
    double seconds = 0;
    int fewestObjects = 0, mostObjects = 0;
    double holdMedianUs = 0, holdP99Us = 0, holdMaxUs = 0;
    double drawMeanMs = 0;
    long droppedDatagrams = -1;  // by the viewer's socket, over the whole run
};

std::optional<DrawFigures> parseReport(const std::string& line) {
    std::istringstream in(line);
    DrawFigures f;
    std::string probe, passes, seconds, objects, hold, draw;
    in >> probe >> passes >> f.passes >> seconds >> f.seconds >> objects >> f.fewestObjects >> f.mostObjects >>
        hold >> f.holdMedianUs >> f.holdP99Us >> f.holdMaxUs >> draw >> f.drawMeanMs;
    if (!in || probe != "draw-probe" || hold != "hold-us") return std::nullopt;
    return f;
}

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The viewer with the probe preloaded. Under AddressSanitizer the probe comes
// ahead of the sanitizer runtime, which is told not to insist on coming first.
std::vector<std::string> viewerEnvironment(const std::string& display) {
    std::string preload = environmentValue("LD_PRELOAD");
    return {"DISPLAY=" + display, std::string("LD_PRELOAD=") + MAROVIN_DRAW_PROBE + (preload.empty() ? "" : ":" + preload),
            "ASAN_OPTIONS=" + environmentValue("ASAN_OPTIONS") + ":verify_asan_link_order=0"};
}

void sleepSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

DrawFigures measure(const Options& options) {
    // Always a server of its own, never the user's display.
    unsetenv("DISPLAY");
    XvfbServer display;
    // Port 0: the viewer's client takes a free port and names it.
    ChildProcess viewer({MAROVIN_VIEWER, "0"}, viewerEnvironment(display.display()));
    const std::string listening = "listening to TUIO messages on UDP port ";
    std::optional<std::string> line = viewer.readLine(20s);
    if (!line || line->rfind(listening, 0) != 0)
        throw std::runtime_error("the viewer did not start: " + line.value_or(""));
    std::string port = line->substr(listening.size());

    // 1 000 objects take about 80 kB a frame: the largest datagrams, split in two.
    ChildProcess feed({MAROVIN_FEED, "--port", port, "--objects", std::to_string(options.objects), "--cursors", "0",
                       "--fps", "30", "--buffer", "65507", "--duration",
                       fixed(options.warmUpSeconds + options.seconds + 30, 0)},
                      {}, ChildProcess::ErrorOutput::Discarded);
    sleepSeconds(options.warmUpSeconds);
    kill(viewer.pid(), SIGUSR1);
    sleepSeconds(options.seconds);
    kill(viewer.pid(), SIGUSR2);
    std::optional<DrawFigures> figures;
    while (!figures && (line = viewer.readLine(10s))) figures = parseReport(*line);
    if (figures) figures->droppedDatagrams = udpDrops(std::stoi(port));
    feed.stop(5s);
    viewer.stop(5s);
    if (!figures) throw std::runtime_error("the probe in the viewer did not report");
    return *figures;
}

}  // namespace

int main(int argc, char* argv[]) {
    Options options;
    try {
        OptionParser parser;
        parser.value({"--objects"}, [&](const std::string& option, const std::string& value) {
            options.objects = wholeNumberValue(option, value, 1, 5000);
        });
        parser.value({"--seconds"}, [&](const std::string& option, const std::string& value) {
            options.seconds = secondsValue(option, value, 0.5, 600);
        });
        parser.value({"--warm-up"}, [&](const std::string& option, const std::string& value) {
            options.warmUpSeconds = secondsValue(option, value, 0.5, 60);
        });
        if (!parser.parse(argc, argv).empty()) throw OptionError("no arguments besides the options");
    } catch (const OptionError& error) {
        std::cerr << "viewer_draw: " << error.what() << std::endl;
        return 2;
    }

    DrawFigures f;
    try {
        f = measure(options);
    } catch (const std::exception& error) {
        std::cerr << "viewer_draw: " << error.what() << std::endl;
        return 1;
    }
    // Figures of a viewer that did not draw every object would describe another load.
    if (f.passes < 2 || f.fewestObjects != options.objects || f.mostObjects != options.objects) {
        std::cerr << "viewer_draw: " << f.passes << " passes drew " << f.fewestObjects << " to " << f.mostObjects
                  << " objects, not " << options.objects << std::endl;
        return 1;
    }
    const std::string how = "viewer under its own Xvfb, fed " + std::to_string(options.objects) +
                            " moving objects at 30 frames/s by marovin-feed on 127.0.0.1; probe preloaded into the "
                            "viewer times " +
                            std::to_string(f.passes) + " passes over " + fixed(f.seconds, 1) + " s";
    printFigureRow("5. Viewer drawing, " + std::to_string(options.objects) + " objects: object lock held per frame",
                   "median " + fixed(f.holdMedianUs / 1000, 3) + " ms, p99 " + fixed(f.holdP99Us / 1000, 3) +
                       " ms (max " + fixed(f.holdMaxUs / 1000, 3) + " ms)",
                   "under 1 ms",
                   how + " (from glClear's return to the first glColor3f, which encloses lock to unlock); " +
                       std::to_string(f.droppedDatagrams) + " datagrams dropped by the viewer's full socket queue");
    printFigureRow("5. Viewer drawing, " + std::to_string(options.objects) + " objects: main loop passes per second",
                   fixed(static_cast<double>(f.passes - 1) / f.seconds, 2) + " (a whole frame takes " +
                       fixed(f.drawMeanMs, 2) + " ms, then the loop sleeps 40 ms)",
                   "25 kept", how);
    return 0;
}
