/*
 * Runs the viewer to its end with various arguments and compares its exit status, standard output
 * and standard error with what each case expects. No case gets as far as a window: help and ports
 * that cannot be bound end it early, and an SDL driver setting stops the rest after the port is
 * bound. The listening line on standard output therefore shows which port the arguments led to.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/HeldUdpPort.h"
#include "support/ViewerProgram.h"
#include "support/XvfbServer.h"

using namespace std::chrono_literals;

namespace {

const std::string listening = "listening to TUIO messages on UDP port ";
// With this driver SDL starts but can open no OpenGL window: the viewer gets
// through its start up to the window and ends there.
const std::string noWindow = "SDL_VIDEODRIVER=dummy";

ChildProcess::Result runViewer(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    return ChildProcess::run(viewerCommand(args), viewerEnvironment(environment), 30s);
}

// The range the system picks free ports from.
std::pair<int, int> ephemeralPorts() {
    std::pair<int, int> range{32768, 60999};
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> range.first >> range.second;
    return range;
}

}  // namespace

// Each case ends before the listening line: help prints the usage with status 0, a port that
// cannot be bound gives status 1 and one line on standard error.
TEST(ViewerCommandLine, HelpAndUnusablePortsEndBeforeAnyWindow) {
    XvfbServer server;
    const std::string display = "DISPLAY=" + server.display();
    // Stays bound until the test ends, so the viewer's own bind to this port has to fail.
    HeldUdpPort taken;
    const std::string usage =
        "usage: Marovin [port]\n"
        "Shows the objects a TUIO tracker sends to the UDP port (3333). Keys:\n"
        "  v    the event log on standard output, on or off (off at start)\n"
        "  o    the overlay, on or off (off at start): touches as circles with their\n"
        "       cursor ids, symbol ids, each source's name and frames per second\n"
        "  F1   window or fullscreen\n"
        "  ESC  quit\n";
    struct Case {
        std::vector<std::string> args;
        std::string environment;
        int status;
        std::string out, err;
    } cases[] = {
        // Without a display GLUT would end the program: help starts nothing at all.
        {{"-h"}, "DISPLAY", 0, usage, ""},
        {{"-h", "4000"}, "DISPLAY", 0, usage, ""},
        {{std::to_string(taken.port())}, display, 1, "", "could not bind to UDP port " + std::to_string(taken.port()) + "\n"},
        {{"70000"}, display, 1, "", "could not bind to UDP port 70000\n"},
        {{"-1"}, display, 1, "", "could not bind to UDP port -1\n"},
        // 2^32 + 3333: held at the largest int, not cut down to port 3333.
        {{"4294970629"}, display, 1, "", "could not bind to UDP port 2147483647\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Marovin " << c.args[0]);
        ChildProcess::Result result = runViewer(c.args, {c.environment});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

// Only the first argument counts, and only its leading number: blanks and a plus sign before the
// digits are skipped, and reading stops at the first character that is no digit. "0x10" therefore
// gives 0, as do "abc" and "--help", which have no leading digits at all.
TEST(ViewerCommandLine, ReadsThePortAsStrtolInBaseTen) {
    XvfbServer server;
    const std::string display = "DISPLAY=" + server.display();
    HeldUdpPort free;
    // Frees the port for the viewer to bind, while the number stays readable through port(). The
    // cases reuse it one after another, which works because each run has ended before the next
    // starts.
    free.release();
    const std::string port = std::to_string(free.port());
    const std::string windowFails = "Could not open window: ";
    const int chosen = 0;  // port 0: the system chooses
    struct Case {
        std::vector<std::string> args;
        std::string driver;
        int port;
        std::string errorStart;
    } cases[] = {
        {{port + "abc"}, noWindow, free.port(), windowFails},
        {{"  +" + port, "xyz"}, noWindow, free.port(), windowFails},
        {{port, "-h"}, noWindow, free.port(), windowFails},
        {{"abc"}, noWindow, chosen, windowFails},
        {{"-hx"}, noWindow, chosen, windowFails},
        {{"--help"}, noWindow, chosen, windowFails},
        {{"0x10"}, noWindow, chosen, windowFails},
        {{port}, "SDL_VIDEODRIVER=no-such-driver", free.port(), "SDL could not be initialized: "},
    };
    auto [lowest, highest] = ephemeralPorts();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Marovin " << c.args[0]);
        ChildProcess::Result result = runViewer(c.args, {display, c.driver});
        EXPECT_EQ(result.status, 1);
        // Fatal on a mismatch, because the next line cuts the port number out behind this prefix.
        ASSERT_EQ(result.out.rfind(listening, 0), 0u) << result.out;
        int bound = std::stoi(result.out.substr(listening.size()));
        // stoi ignores whatever follows the digits; comparing with the rebuilt line shows that
        // nothing else was printed.
        EXPECT_EQ(result.out, listening + std::to_string(bound) + "\n");
        // A port the system chose is not known beforehand, so only its range can be checked.
        if (c.port == chosen) {
            EXPECT_GE(bound, lowest);
            EXPECT_LE(bound, highest);
        } else {
            EXPECT_EQ(bound, c.port);
        }
        // One line: the fixed text and SDL's reason.
        EXPECT_EQ(result.err.rfind(c.errorStart, 0), 0u) << result.err;
        // The 1 is for the newline: after the 23 characters of "Could not open window: ", at least
        // 25 in all means that some reason is given.
        EXPECT_GT(result.err.size(), c.errorStart.size() + 1) << result.err;
        // The first newline has to be the last character. Empty text would pass here, since npos
        // equals size() - 1 when the size is 0, but it fails the check above.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    }
}

// 3333 may be in use by another program; the viewer names it either way.
TEST(ViewerCommandLine, ListensOnPort3333WithoutArguments) {
    XvfbServer server;
    ChildProcess::Result result = runViewer({}, {"DISPLAY=" + server.display(), noWindow});
    // Holds both ways: a failed bind and a failed window each end the viewer with 1.
    EXPECT_EQ(result.status, 1);
    // Nothing on standard output means that the viewer never got to listen, so the port must have
    // been taken.
    if (result.out.empty()) {
        EXPECT_EQ(result.err, "could not bind to UDP port 3333\n");
    } else {
        EXPECT_EQ(result.out, listening + "3333\n");
        EXPECT_EQ(result.err.rfind("Could not open window: ", 0), 0u) << result.err;
    }
}
