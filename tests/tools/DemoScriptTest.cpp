// scripts/demo as a user runs it: headless it leaves a screenshot of the
// viewer with the feed's squares and shows the event log; with a display it
// runs until the viewer is closed, and takes the feed along.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/DrawnSquares.h"
#include "support/HeldUdpPort.h"
#include "support/ViewerProgram.h"
#include "support/XDesktop.h"
#include "support/XvfbServer.h"
#include "support/XwdImage.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const std::string sourceDir = MAROVIN_SOURCE_DIR;
const std::string buildDir = MAROVIN_BUILD_DIR;
// The demo sends the feed's default scene.
const std::size_t demoObjects = 4;
const auto demoTimeout = 100s;

std::vector<std::string> demoCommand(int port) { return {"bash", sourceDir + "/scripts/demo", std::to_string(port)}; }

// The viewer's environment, for the viewer that the demo starts, and the demo's build tree.
std::vector<std::string> demoEnvironment(const std::string& display) {
    return viewerEnvironment({display.empty() ? "DISPLAY" : "DISPLAY=" + display, "MAROVIN_BUILD_DIR=" + buildDir});
}

// A process's command line, its arguments each ended by a NUL; empty when
// the process has ended meanwhile (a stream would throw on that read).
std::string commandLineOf(const char* pid) {
    int fd = open((std::string("/proc/") + pid + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    std::string text;
    char chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(got));
    close(fd);
    return text;
}

// Whether a marovin-feed sending to the port still runs.
bool feedRunning(int port) {
    DIR* proc = opendir("/proc");
    bool found = false;
    while (dirent* entry = readdir(proc)) {
        std::string cmdline = commandLineOf(entry->d_name);
        found |= cmdline.find("marovin-feed") != std::string::npos &&
                 cmdline.find(std::string("--port") + '\0' + std::to_string(port) + '\0') != std::string::npos;
    }
    closedir(proc);
    return found;
}

}  // namespace

TEST(Demo, HeadlessItSavesAScreenshotWithTheSquaresAndShowsTheLog) {
    std::string png = buildDir + "/demo.png";
    std::remove(png.c_str());
    int port = freeUdpPort();
    ChildProcess::Result r = ChildProcess::run(demoCommand(port), demoEnvironment(""), demoTimeout);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The build says what it does and how far it has come, here to its end.
    std::string building = "building the viewer, marovin-feed and marovin-log in " + buildDir + "\n";
    EXPECT_NE(r.out.find(building), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nbuilding: 100%\n", r.out.find(building)), std::string::npos) << r.out;

    std::smatch path;
    ASSERT_TRUE(std::regex_search(r.out, path, std::regex("screenshot of the viewer after 3 seconds: (\\S+)\n")))
        << r.out;
    char* real = realpath(png.c_str(), nullptr);
    ASSERT_NE(real, nullptr) << "no " << png;
    EXPECT_EQ(path[1], std::string(real));
    free(real);
    std::regex eventLine(R"((add|set|del) (obj|cur) \d+ \(\d+\)( \S+)*\s?)");
    int eventLines = 0;
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);) eventLines += std::regex_match(line, eventLine);
    EXPECT_GE(eventLines, 3) << "a few lines of marovin-log:\n" << r.out;

    ChildProcess::Result converted = ChildProcess::run({"convert", "png:" + path[1].str(), "xwd:-"}, {}, 30s);
    ASSERT_EQ(converted.status, 0) << converted.err;
    XwdImage screenshot(converted.out);
    EXPECT_EQ(screenshot.width(), DrawnSquares::width);
    EXPECT_EQ(screenshot.height(), DrawnSquares::height);
    DrawnSquares drawing(screenshot, 0, 0);
    EXPECT_EQ(drawing.squares().size(), demoObjects);
    EXPECT_EQ(drawing.oddities(), "");
    EXPECT_FALSE(feedRunning(port));
}

TEST(Demo, WithADisplayItRunsUntilTheViewerIsClosedAndThenStopsTheFeed) {
    XvfbServer server;
    XDesktop desktop(server.display());
    int port = freeUdpPort();
    ChildProcess demo(demoCommand(port), demoEnvironment(server.display()));

    std::optional<unsigned long> window = desktop.findWindow("Marovin", demoTimeout);
    ASSERT_TRUE(window) << "no viewer window";
    XDesktop::Geometry g = desktop.geometry(*window);
    std::string last;
    bool shown = false;
    for (auto deadline = Clock::now() + 30s; !shown && Clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
        DrawnSquares drawing(desktop.grabScreen(), g.x, g.y);
        shown = drawing.squares().size() == demoObjects && drawing.oddities().empty();
        last = std::to_string(drawing.squares().size()) + " squares;" + drawing.oddities();
    }
    EXPECT_TRUE(shown) << last;
    EXPECT_TRUE(feedRunning(port));

    desktop.closeWindow(*window);
    EXPECT_EQ(demo.waitForExit(30s), 0) << demo.errorText();
    EXPECT_FALSE(feedRunning(port)) << "the feed outlived the viewer";
    std::string out = demo.restOfOutput();
    EXPECT_NE(out.find("listening to TUIO messages on UDP port " + std::to_string(port)), std::string::npos) << out;
}

// A viewer that cannot open its port ends at once, and the demo notices
// that it ended, rather than waiting for a window that can never come.
TEST(Demo, HeadlessOnABusyPortItReportsTheViewersEnd) {
    HeldUdpPort held;
    ChildProcess::Result r = ChildProcess::run(demoCommand(held.port()), demoEnvironment(""), demoTimeout);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the viewer ended with status 1 before it opened a window:\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("could not bind to UDP port " + std::to_string(held.port())), std::string::npos) << r.err;
    EXPECT_FALSE(feedRunning(held.port()));
}

TEST(Demo, HelpGoesToStandardOutputWithStatusZero) {
    for (const char* option : {"--help", "-h"}) {
        ChildProcess::Result r =
            ChildProcess::run({"bash", sourceDir + "/scripts/demo", option}, demoEnvironment(""), 30s);
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "usage: scripts/demo [port]");
        EXPECT_EQ(r.err, "");
    }
    ChildProcess::Result bad = ChildProcess::run({"bash", sourceDir + "/scripts/demo", "0"}, demoEnvironment(""), 30s);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err.substr(0, bad.err.find('\n')), "usage: scripts/demo [port]");
}
