#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FrameSender.h"
#include "ReferenceText.h"
#include "support/ChildProcess.h"
#include "support/ExpectedPicture.h"
#include "support/HeldUdpPort.h"
#include "support/ViewerProgram.h"
#include "support/XDesktop.h"
#include "support/XvfbServer.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const double pi = 3.141592653589793;
// Generous bounds: the sanitizer build runs the viewer several times slower,
// and other tests share the machine.
const auto startTimeout = 30s;
const auto changeTimeout = 15s;

// The rotation speed alone changes, so the picture stays the same.
tuiotest::ObjectSet probe(int n) { return tuiotest::ObjectSet{10, 4, 0.5f, 0.5f, 0, 0, 0, float(n)}; }
std::string probeLine(int n) { return "set obj 4 (10) 0.5 0.5 0 0 " + std::to_string(n) + " 0 0"; }

bool eventually(const std::function<bool()>& condition, Clock::duration timeout) {
    auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The real viewer in a real window on its own X display, fed over UDP.
class ViewerWindow : public testing::Test {
protected:
    ViewerWindow() : desktop(server.display()) {
        HeldUdpPort free;
        port = free.port();
    }

    // Starts the viewer on the port, waits for its listening line and its window.
    void start() {
        viewer = std::make_unique<ChildProcess>(viewerCommand({std::to_string(port)}),
                                                viewerEnvironment({"DISPLAY=" + server.display()}));
        ASSERT_EQ(viewer->readLine(startTimeout), "listening to TUIO messages on UDP port " + std::to_string(port));
        std::optional<unsigned long> found = desktop.findWindow("Marovin", startTimeout);
        ASSERT_TRUE(found) << "no window titled Marovin";
        window = *found;
        EXPECT_EQ(desktop.title(window), "Marovin");
        XDesktop::Geometry g = desktop.geometry(window);
        EXPECT_EQ(g.width, 640);
        EXPECT_EQ(g.height, 480);
        left = g.x;
        top = g.y;
        tracker = std::make_unique<FrameSender>(port);
    }

    // Polls the screen until the drawing shows the picture; the last
    // difference when it never does. position gives the drawing's top-left
    // corner on a screen grab. A grab fails now and then while SDL rebuilds
    // its windows (xwd reads every window apart); the next one is taken then.
    std::string awaitPicture(const ExpectedPicture& picture,
                             const std::function<std::pair<int, int>(const XwdImage&)>& position,
                             Clock::duration timeout = changeTimeout) {
        std::string difference;
        auto deadline = Clock::now() + timeout;
        do {
            try {
                XwdImage screen = desktop.grabScreen();
                auto [x, y] = position(screen);
                difference = picture.mismatch(screen, x, y);
                if (difference.empty()) return difference;
            } catch (const std::runtime_error& failedGrab) {
                difference = failedGrab.what();
            }
            std::this_thread::sleep_for(20ms);
        } while (Clock::now() < deadline);
        return difference;
    }

    std::string awaitInWindow(const ExpectedPicture& picture, Clock::duration timeout = changeTimeout) {
        return awaitPicture(
            picture, [&](const XwdImage&) { return std::make_pair(left, top); }, timeout);
    }

    // Without a mode switch SDL centres the drawing on the screen.
    std::string awaitCentred(const ExpectedPicture& picture) {
        return awaitPicture(picture, [](const XwdImage& screen) {
            return std::make_pair((screen.width() - ExpectedPicture::width) / 2,
                                  (screen.height() - ExpectedPicture::height) / 2);
        });
    }

    // After a failure, how the viewer ended and what it said tell why.
    void TearDown() override {
        if (HasFailure() && viewer) {
            std::optional<int> status = viewer->waitForExit(0s);
            viewer->stop(5s);
            std::cerr << "viewer " << (status ? "had ended with status " + std::to_string(*status) : "was running")
                      << "; the rest of its output:\n"
                      << viewer->restOfOutput() << "its standard error:\n"
                      << viewer->errorText() << std::endl;
        }
    }

    // Presses v with the object of probe() tracked. The log comes on when the
    // main loop handles the key; what arrives before is never printed. Probes
    // until a line shows: the printed probes must be exactly the later ones.
    void switchLogOn() {
        desktop.pressKey(window, "v");
        int sent = 0;
        std::optional<std::string> first;
        while (!first && sent < 300) {
            tracker->sendObjects({10}, {probe(++sent)});
            first = viewer->readLine(100ms);
        }
        ASSERT_TRUE(first) << "v did not switch the log on";
        int firstPrinted = 1;
        while (firstPrinted < sent && *first != probeLine(firstPrinted)) ++firstPrinted;
        ASSERT_EQ(*first, probeLine(firstPrinted)) << "the first line logged is no probe";
        for (int n = firstPrinted + 1; n <= sent; ++n) EXPECT_EQ(viewer->readLine(changeTimeout), probeLine(n));
    }

    void expectLines(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) EXPECT_EQ(viewer->readLine(changeTimeout), line);
    }

    XvfbServer server;
    XDesktop desktop;
    int port;
    std::unique_ptr<ChildProcess> viewer;
    std::unique_ptr<FrameSender> tracker;
    unsigned long window = 0;
    int left = 0, top = 0;
};

}  // namespace

TEST_F(ViewerWindow, DrawsTrackedObjectsAndLogsEventsOnlyWhileVerbose) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(awaitInWindow(ExpectedPicture()), "") << "white without objects or label";

    tracker->sendObjects({10}, {{10, 4, 0.5f, 0.5f, 0}});
    ASSERT_EQ(awaitInWindow(ExpectedPicture().square(0.5, 0.5, 0)), "") << "the square (296,216)-(344,264)";

    ASSERT_NO_FATAL_FAILURE(switchLogOn());

    tracker->sendCursors({20}, {{20, 0.75f, 0.5f}});
    tracker->sendCursors({20}, {{20, 0.75f, 0.5f, 0.5f, -0.25f, 0.00002f}});
    tracker->sendObjects({10, 11}, {{11, 7, 0.25f, 0.75f, 1.5f}});
    tracker->sendObjects({10, 11}, {{10, 4, 0.5f, 0.5f, float(pi / 4)}});
    ASSERT_EQ(awaitInWindow(ExpectedPicture().square(0.5, 0.5, pi / 4).square(0.25, 0.75, 1.5)), "")
        << "a diamond and a turned square";
    tracker->sendObjects({11}, {});
    tracker->sendCursors({}, {});
    ASSERT_EQ(awaitInWindow(ExpectedPicture().square(0.25, 0.75, 1.5)), "") << "the removed square is gone";
    expectLines({
        "add cur 0 (20) 0.75 0.5",
        "set cur 0 (20) 0.75 0.5 0.559017 2e-05 ",
        "add obj 7 (11) 0.25 0.75 1.5",
        "set obj 4 (10) 0.5 0.5 0.785398 0 0 0 0",
        "del obj 4 (10)",
        "del cur 0 (20)",
    });

    // Once two later changes have been drawn, the main loop has handled the
    // key; the two changes themselves may or may not be logged.
    desktop.pressKey(window, "v");
    const std::vector<std::string> mayBeLogged = {"set obj 7 (11) 0.75 0.25 1.5 1.41421 0 0.5 0", "del obj 7 (11)"};
    tracker->sendObjects({11}, {{11, 7, 0.75f, 0.25f, 1.5f, 1, -1, 0, 0.5f}});
    ASSERT_EQ(awaitInWindow(ExpectedPicture().square(0.75, 0.25, 1.5)), "");
    tracker->sendObjects({}, {});
    ASSERT_EQ(awaitInWindow(ExpectedPicture()), "") << "white again, without the label";

    tracker->sendCursors({21}, {{21, 0.1f, 0.2f}});
    tracker->sendObjects({12}, {{12, 3, 0.5f, 0.5f, 0}});
    ASSERT_EQ(awaitInWindow(ExpectedPicture().square(0.5, 0.5, 0)), "");
    tracker->sendCursors({}, {});
    tracker->sendObjects({}, {});
    ASSERT_EQ(awaitInWindow(ExpectedPicture()), "");

    desktop.pressKey(window, "Escape");
    EXPECT_EQ(viewer->waitForExit(startTimeout), 0);
    std::string rest = viewer->restOfOutput();
    std::string allowed;
    bool isPrefix = rest.empty();
    for (const std::string& line : mayBeLogged) isPrefix |= rest == (allowed += line + "\n");
    EXPECT_TRUE(isPrefix) << "logged after the second v:\n" << rest;
    EXPECT_EQ(viewer->errorText(), "");
}

// Blobs lie beneath the objects, each a grey ellipse of its width and height
// in the window's pixels, turned by its angle; alone they bring the label too.
TEST_F(ViewerWindow, DrawsBlobsAsGreyEllipsesBeneathObjectsAndLogsThemWhileVerbose) {
    ASSERT_NO_FATAL_FAILURE(start());
    // Not yet logged: the log is off.
    tracker->sendBlobs({30}, {{30, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.1f}});
    ASSERT_EQ(awaitInWindow(ExpectedPicture().blob(0.5, 0.5, 0.5, 0.5, 0.25)), "")
        << "a 320 by 120 ellipse turned by half a radian, and the label";
    tracker->sendObjects({10}, {probe(0)});
    ASSERT_EQ(awaitInWindow(ExpectedPicture().blob(0.5, 0.5, 0.5, 0.5, 0.25).square(0.5, 0.5, 0)), "")
        << "the square on top of the ellipse";

    ASSERT_NO_FATAL_FAILURE(switchLogOn());
    tracker->sendBlobs({30}, {{30, 0.4f, 0.5f, 1, 0.3f, 0.5f, 0.05f, 0.5f, 0, 0.25f, 1, 0}});
    tracker->sendBlobs({30, 31}, {{31, 0.75f, 0.25f, 0, 0.1f, 0.1f, 0.01f}});
    ASSERT_EQ(awaitInWindow(ExpectedPicture()
                                .blob(0.4, 0.5, 1, 0.3, 0.5)
                                .blob(0.75, 0.25, 0, 0.1, 0.1)
                                .square(0.5, 0.5, 0)),
              "")
        << "a moved, turned and resized ellipse under the square, and a circle";
    tracker->sendBlobs({31}, {});
    tracker->sendObjects({}, {});
    ASSERT_EQ(awaitInWindow(ExpectedPicture().blob(0.75, 0.25, 0, 0.1, 0.1)), "") << "the circle alone, and the label";
    tracker->sendBlobs({}, {});
    ASSERT_EQ(awaitInWindow(ExpectedPicture()), "") << "white again, without the label";
    expectLines({
        "set blb 0 (30) 0.4 0.5 1 0.3 0.5 0.05 0.5 0.25 1 0",
        "add blb 1 (31) 0.75 0.25 0 0.1 0.1 0.01",
        "del blb 0 (30)",
        "del obj 4 (10)",
        "del blb 1 (31)",
    });

    desktop.pressKey(window, "Escape");
    EXPECT_EQ(viewer->waitForExit(startTimeout), 0);
    EXPECT_EQ(viewer->restOfOutput(), "");
    EXPECT_EQ(viewer->errorText(), "");
}

TEST_F(ViewerWindow, F1TogglesFullscreenAndClosingTheWindowEndsIt) {
    ASSERT_NO_FATAL_FAILURE(start());
    // A positive angle turns clockwise on screen.
    ExpectedPicture turned = ExpectedPicture().square(0.25, 0.5, 0.3);
    tracker->sendObjects({5}, {{5, 1, 0.25f, 0.5f, 0.3f}});
    ASSERT_EQ(awaitInWindow(turned), "");
    desktop.movePointer(left + 320, top + 240);
    EXPECT_FALSE(desktop.pointerHidden());

    desktop.pressKey(window, "F1");
    EXPECT_EQ(awaitCentred(turned), "") << "the same drawing, full screen";
    EXPECT_TRUE(eventually([&] { return desktop.pointerHidden(); }, changeTimeout)) << "pointer still shown";

    desktop.pressKey(window, "F1");
    EXPECT_EQ(awaitInWindow(turned), "") << "back in the window";
    EXPECT_TRUE(eventually([&] { return !desktop.pointerHidden(); }, changeTimeout)) << "pointer still hidden";

    desktop.closeWindow(window);
    EXPECT_EQ(viewer->waitForExit(startTimeout), 0);
    EXPECT_EQ(viewer->restOfOutput(), "") << "no toggle failed";
    EXPECT_EQ(viewer->errorText(), "");
}

// A TUIO 2.0 tracker's token and bounds of one session are drawn as the
// square and the ellipse of an object and a blob; its pointer, like any
// cursor, is logged only.
TEST_F(ViewerWindow, DrawsAndLogsWhatA20TrackerSends) {
    ASSERT_NO_FATAL_FAILURE(start());
    tracker->sendObjects({10}, {probe(0)});
    ASSERT_EQ(awaitInWindow(ExpectedPicture().square(0.5, 0.5, 0)), "");
    ASSERT_NO_FATAL_FAILURE(switchLogOn());
    tracker->sendObjects({}, {});
    tracker->sendVersion2({tuiotest::token(10, 0, 4, {0.25f, 0.75f, 1.5f}),
                           tuiotest::bounds(10, {0.25f, 0.75f, 0, 0.2f, 0.1f, 0.02f}),
                           tuiotest::pointer(20, 0, 7, {0.75f, 0.5f, 0, 0, 0.01f, 0.5f})},
                          {10, 20}, "pad:0");
    ASSERT_EQ(awaitInWindow(ExpectedPicture().blob(0.25, 0.75, 0, 0.2, 0.1).square(0.25, 0.75, 1.5)), "")
        << "the ellipse under the square";
    tracker->sendVersion2({}, {}, "pad:0");
    ASSERT_EQ(awaitInWindow(ExpectedPicture()), "") << "white again, without the label";
    expectLines({
        "del obj 4 (10)",
        "add obj 4 (10) 0.25 0.75 1.5",
        "add cur 0 (20) 0.75 0.5",
        "add blb 0 (10) 0.25 0.75 0 0.2 0.1 0.02",
        "del obj 4 (10)",
        "del cur 0 (20)",
        "del blb 0 (10)",
    });

    desktop.pressKey(window, "Escape");
    EXPECT_EQ(viewer->waitForExit(startTimeout), 0);
    EXPECT_EQ(viewer->restOfOutput(), "");
    EXPECT_EQ(viewer->errorText(), "");
}

// The overlay, key o: off at start, so that the window shows exactly what it
// always has; on, a blue circle round each touch with its cursor id above its
// right (its left at the right edge), each object's symbol id in white on its
// square, and in the bottom-left corner a line per source with its name and
// the frames its busiest profile sent in the last second; off again, the
// plain drawing.
TEST_F(ViewerWindow, OverlayKeyShowsTouchesIdsAndSourcesFrameRates) {
    ASSERT_NO_FATAL_FAILURE(start());
    FrameSender right(port, "right");
    tracker->sendCursors({20, 21}, {{20, 0.25f, 0.75f}, {21, 0.96f, 0.5f}});
    tracker->sendObjects({10}, {{10, 4, 0.5f, 0.5f, 0}});
    right.sendObjects({30}, {{30, 12, 0.75f, 0.25f, 0.5f}});
    const ExpectedPicture plain = ExpectedPicture().square(0.5, 0.5, 0).square(0.75, 0.25, 0.5);
    ASSERT_EQ(awaitInWindow(plain), "") << "touches undrawn and no overlay before the key";

    // Cursor ids 0 and 1 at (160, 360) and (614, 240), the "1" (7 pixels
    // wide) left of its circle; symbol ids at (320, 240) and (480, 120); the
    // sources' lines 14 pixels apart, the last one's base line 10 pixels
    // above the bottom.
    auto overlay = [&](int defaultFrames, int rightFrames) {
        return ExpectedPicture(plain)
            .touch(0.25, 0.75)
            .touch(0.96, 0.5)
            .text(referenceText(server.display(), {"centre 320 244 4", "centre 480 124 12"}),
                  ExpectedPicture::TextColour::White)
            .text(
                referenceText(server.display(), {"left 180 348 0", "left 587 228 1",
                                                 "left 10 456 default  " + std::to_string(defaultFrames) + " frames/s",
                                                 "left 10 470 right  " + std::to_string(rightFrames) + " frames/s"}),
                ExpectedPicture::TextColour::Blue);
    };
    desktop.pressKey(window, "o");
    // Frames count from the key on: none yet.
    ASSERT_EQ(awaitInWindow(overlay(0, 0)), "") << "the overlay, no frames since the key";

    // Three frames at once show as three in the last second, then fade to
    // none. A busy machine may draw the second only after it has passed:
    // then another three go.
    const ExpectedPicture threeFrames = overlay(3, 0);
    std::string difference;
    for (int burst = 0; burst < 5; ++burst) {
        for (int i = 0; i < 3; ++i) tracker->sendCursors({20, 21}, {});
        difference = awaitInWindow(threeFrames, 900ms);
        if (difference.empty()) break;
        std::this_thread::sleep_for(1100ms);
    }
    EXPECT_EQ(difference, "") << "three frames of the default source in the last second";
    EXPECT_EQ(awaitInWindow(overlay(0, 0)), "") << "none a second later";

    desktop.pressKey(window, "o");
    EXPECT_EQ(awaitInWindow(plain), "") << "the plain drawing again";

    desktop.pressKey(window, "Escape");
    EXPECT_EQ(viewer->waitForExit(startTimeout), 0);
    EXPECT_EQ(viewer->restOfOutput(), "");
    EXPECT_EQ(viewer->errorText(), "");
}
