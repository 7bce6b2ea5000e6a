// marovin-feed into the real viewer on an X display of its own: the objects
// appear as squares that move, and vanish when the feed is interrupted.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/DrawnSquares.h"
#include "support/ExpectedPicture.h"
#include "support/HeldUdpPort.h"
#include "support/ViewerProgram.h"
#include "support/XDesktop.h"
#include "support/XvfbServer.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const auto startTimeout = 30s;
const auto changeTimeout = 15s;

std::string describe(const std::vector<DrawnSquares::Square>& squares) {
    std::string text;
    for (const DrawnSquares::Square& s : squares)
        text += " (" + std::to_string(int(s.centreX)) + "," + std::to_string(int(s.centreY)) + ")";
    return text;
}

}  // namespace

TEST(FeedIntoViewer, TheObjectsAppearAsMovingSquaresAndGoWithTheFeed) {
    XvfbServer server;
    XDesktop desktop(server.display());
    int port;
    {
        HeldUdpPort free;
        port = free.port();
    }
    ChildProcess viewer(viewerCommand({std::to_string(port)}), viewerEnvironment({"DISPLAY=" + server.display()}));
    ASSERT_EQ(viewer.readLine(startTimeout), "listening to TUIO messages on UDP port " + std::to_string(port));
    std::optional<unsigned long> window = desktop.findWindow("Marovin", startTimeout);
    ASSERT_TRUE(window);
    XDesktop::Geometry g = desktop.geometry(*window);

    ChildProcess feed({MAROVIN_FEED, "--port", std::to_string(port), "--objects", "3", "--cursors", "2"}, {});

    // Polls until the drawing shows exactly the three squares and the label.
    auto threeSquares = [&]() -> std::vector<DrawnSquares::Square> {
        std::string last;
        for (auto deadline = Clock::now() + changeTimeout; Clock::now() < deadline;
             std::this_thread::sleep_for(20ms)) {
            DrawnSquares drawing(desktop.grabScreen(), g.x, g.y);
            if (drawing.squares().size() == 3 && drawing.oddities().empty()) return drawing.squares();
            last = std::to_string(drawing.squares().size()) + " squares;" + drawing.oddities();
        }
        ADD_FAILURE() << "never three squares: " << last;
        return {};
    };
    std::vector<DrawnSquares::Square> before = threeSquares();
    ASSERT_EQ(before.size(), 3u);
    std::this_thread::sleep_for(500ms);
    std::vector<DrawnSquares::Square> after = threeSquares();
    ASSERT_EQ(after.size(), 3u);
    // The squares may be listed in another order now: each is matched with the nearest one before.
    double moved = 0;
    for (const DrawnSquares::Square& a : after) {
        double nearest = 1e9;
        for (const DrawnSquares::Square& b : before)
            nearest = std::min(nearest, std::hypot(a.centreX - b.centreX, a.centreY - b.centreY));
        moved = std::max(moved, nearest);
    }
    EXPECT_GT(moved, 2) << "still at" << describe(after);

    // The interrupted feed empties the scene: the window turns plain white.
    kill(feed.pid(), SIGINT);
    EXPECT_EQ(feed.waitForExit(changeTimeout), 0);
    std::string difference;
    for (auto deadline = Clock::now() + changeTimeout; Clock::now() < deadline; std::this_thread::sleep_for(20ms))
        if ((difference = ExpectedPicture().mismatch(desktop.grabScreen(), g.x, g.y)).empty()) break;
    EXPECT_EQ(difference, "") << "squares left after the feed ended";

    desktop.pressKey(*window, "Escape");
    EXPECT_EQ(viewer.waitForExit(startTimeout), 0);
    EXPECT_EQ(viewer.errorText(), "");
}
