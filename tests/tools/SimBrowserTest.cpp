// marovin-sim's page in a real browser, headless chromium driven over
// DevTools with the input a user makes: the mouse pressed, moved and let go
// on the surface, two fingers on a touch screen, the wheel over an object,
// and a page closed in the middle of a touch. A client of the library on the
// destination port sees what the page sends, where the pointer went.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/HeadlessBrowser.h"
#include "support/JsonValue.h"
#include "support/RecordingListener.h"
#include "support/SimProgram.h"

using namespace std::chrono_literals;
using tuiotest::TuioEvent;

namespace {

const double pi = 3.14159265358979323846;
const auto pageTimeout = 30s;

// DevTools' modifier bits.
const int ctrl = 2;
const int shift = 8;

// Where the page drew its surface, in CSS pixels of the window.
struct Surface {
    double left, top, width, height;
    double x(double tuioX) const { return left + tuioX * width; }
    double y(double tuioY) const { return top + tuioY * height; }
};

std::string number(double v) {
    std::ostringstream out;
    out.precision(10);
    out << v;
    return out.str();
}

class SimBrowserTest : public testing::Test {
protected:
    void SetUp() override {
        browser.navigate(sim.url());
        // Connected, and sized to the aspect that the greeting gave.
        ASSERT_TRUE(
            browser.waitFor("document.getElementById('status').textContent === 'connected' && "
                            "document.getElementById('destination').textContent.length > 0",
                            "true", pageTimeout));
        JsonValue rect = JsonValue::parse(
            browser.evaluate("(() => { const r = document.getElementById('table').getBoundingClientRect();"
                             " return [r.left, r.top, r.width, r.height]; })()"));
        const auto& v = rect.array();
        surface = Surface{v[0].number(), v[1].number(), v[2].number(), v[3].number()};
    }

    void TearDown() override {
        if (!HasFailure()) return;
        browser.keepScreenshots();
        browser.screenshot("failed");
        std::cerr << "screenshots kept in " << browser.directory() << std::endl;
    }

    // A mouse event at a point of the surface (TUIO units), the left button held from press to release.
    void mouse(const char* type, double x, double y, int modifiers = 0) {
        std::string kind = type;
        bool down = kind == "mousePressed" || kind == "mouseMoved";
        browser.call("Input.dispatchMouseEvent",
                     "{\"type\":\"" + kind + "\",\"x\":" + number(surface.x(x)) + ",\"y\":" + number(surface.y(y)) +
                         ",\"button\":\"left\",\"buttons\":" + (down ? "1" : "0") +
                         ",\"clickCount\":1,\"modifiers\":" + std::to_string(modifiers) + "}");
    }

    void wheel(double x, double y, double deltaY) {
        browser.call("Input.dispatchMouseEvent", "{\"type\":\"mouseWheel\",\"x\":" + number(surface.x(x)) +
                                                     ",\"y\":" + number(surface.y(y)) +
                                                     ",\"deltaX\":0,\"deltaY\":" + number(deltaY) + "}");
    }

    // Touches at points of the surface, with their ids.
    void touch(const char* type, const std::vector<std::vector<double>>& points) {
        std::string list;
        for (const auto& p : points)
            list += std::string(list.empty() ? "" : ",") + "{\"x\":" + number(surface.x(p[0])) +
                    ",\"y\":" + number(surface.y(p[1])) + ",\"id\":" + number(p[2]) + "}";
        browser.call("Input.dispatchTouchEvent",
                     "{\"type\":\"" + std::string(type) + "\",\"touchPoints\":[" + list + "]}");
    }

    // The first event of the kind at the point, within a pixel of the
    // surface in either direction; nothing when none came in time.
    std::optional<TuioEvent> eventAt(const std::string& kind, double x, double y) {
        return sim.waitForEvent([&](const TuioEvent& e) {
            return e.kind == kind && std::fabs(e.x - x) * surface.width <= 1 &&
                   std::fabs(e.y - y) * surface.height <= 1;
        });
    }

    // Whether the page has heard of an object at the point by now: it
    // finds what is under the pointer in what came back.
    bool pageHasObjectAt(double x, double y) {
        return browser.waitFor("[...entities.values()].some(e => e.type === 'object' && Math.abs(e.x - " + number(x) +
                                   ") < 0.002 && Math.abs(e.y - " + number(y) + ") < 0.002)",
                               "true", pageTimeout);
    }

    std::string seen() {
        std::string text;
        for (const TuioEvent& e : sim.received().events()) text += "\n  " + e.line();
        return text;
    }

    SimProgram sim;
    HeadlessBrowser browser{1200, 800};
    Surface surface{};
};

}  // namespace

TEST_F(SimBrowserTest, TheMousePressedMovedAndLetGoOnTheSurfaceIsATouchWhereThePointerWent) {
    EXPECT_NEAR(surface.width / surface.height, 4.0 / 3.0, 0.01) << "the surface keeps the table's aspect";
    mouse("mousePressed", 0.2, 0.3);
    std::optional<TuioEvent> added = eventAt("add cursor", 0.2, 0.3);
    ASSERT_TRUE(added) << seen();
    for (const auto& point : std::vector<std::vector<double>>{{0.3, 0.35}, {0.45, 0.5}, {0.6, 0.7}}) {
        mouse("mouseMoved", point[0], point[1]);
        std::optional<TuioEvent> moved = eventAt("update cursor", point[0], point[1]);
        ASSERT_TRUE(moved) << point[0] << "," << point[1] << seen();
        EXPECT_EQ(moved->sessionId, added->sessionId);
    }
    mouse("mouseReleased", 0.6, 0.7);
    std::optional<TuioEvent> removed = eventAt("remove cursor", 0.6, 0.7);
    ASSERT_TRUE(removed) << seen();
    EXPECT_EQ(removed->sessionId, added->sessionId);
}

TEST_F(SimBrowserTest, ATouchLetGoWithCtrlStaysDownForATwoFingerGestureWithTheMouse) {
    mouse("mousePressed", 0.3, 0.5);
    mouse("mouseReleased", 0.3, 0.5, ctrl);
    ASSERT_TRUE(eventAt("add cursor", 0.3, 0.5)) << seen();
    // The second finger, while the first stays down.
    mouse("mousePressed", 0.7, 0.5);
    ASSERT_TRUE(eventAt("add cursor", 0.7, 0.5)) << seen();
    mouse("mouseMoved", 0.8, 0.5);
    ASSERT_TRUE(eventAt("update cursor", 0.8, 0.5)) << seen();
    mouse("mouseReleased", 0.8, 0.5);
    ASSERT_TRUE(eventAt("remove cursor", 0.8, 0.5)) << seen();
    EXPECT_FALSE(sim.waitForEvent([](const TuioEvent& e) { return e.kind == "remove cursor" && e.x < 0.5; }, 300ms))
        << "the held touch lifted";
    // Pressed again, the held touch is picked up, and lifts when let go.
    mouse("mousePressed", 0.3, 0.5);
    mouse("mouseMoved", 0.35, 0.55);
    ASSERT_TRUE(eventAt("update cursor", 0.35, 0.55)) << seen();
    mouse("mouseReleased", 0.35, 0.55);
    ASSERT_TRUE(eventAt("remove cursor", 0.35, 0.55)) << seen();
}

TEST_F(SimBrowserTest, TwoFingersOnATouchScreenAreTwoCursors) {
    browser.call("Emulation.setTouchEmulationEnabled", "{\"enabled\":true,\"maxTouchPoints\":5}");
    touch("touchStart", {{0.25, 0.4, 1}, {0.75, 0.6, 2}});
    std::optional<TuioEvent> first = eventAt("add cursor", 0.25, 0.4);
    std::optional<TuioEvent> second = eventAt("add cursor", 0.75, 0.6);
    ASSERT_TRUE(first && second) << seen();
    EXPECT_NE(first->sessionId, second->sessionId);
    EXPECT_NE(first->id, second->id);
    // A pinch: both move towards each other.
    touch("touchMove", {{0.35, 0.45, 1}, {0.65, 0.55, 2}});
    std::optional<TuioEvent> one = eventAt("update cursor", 0.35, 0.45);
    std::optional<TuioEvent> two = eventAt("update cursor", 0.65, 0.55);
    ASSERT_TRUE(one && two) << seen();
    EXPECT_EQ(one->sessionId, first->sessionId);
    EXPECT_EQ(two->sessionId, second->sessionId);
    touch("touchEnd", {});
    EXPECT_TRUE(eventAt("remove cursor", 0.35, 0.45)) << seen();
    EXPECT_TRUE(eventAt("remove cursor", 0.65, 0.55)) << seen();
}

TEST_F(SimBrowserTest, AnObjectPlacedFromThePaletteIsDraggedAndTurnedByTheWheel) {
    browser.evaluate("document.querySelector('#palette button[data-symbol=\"3\"]').click()");
    mouse("mousePressed", 0.4, 0.4);
    std::optional<TuioEvent> placed = eventAt("add object", 0.4, 0.4);
    ASSERT_TRUE(placed) << seen();
    EXPECT_EQ(placed->id, 3);
    EXPECT_FLOAT_EQ(placed->angle, 0.0f);
    mouse("mouseMoved", 0.5, 0.45);
    ASSERT_TRUE(eventAt("update object", 0.5, 0.45)) << seen();
    mouse("mouseReleased", 0.5, 0.45);
    ASSERT_TRUE(pageHasObjectAt(0.5, 0.45));

    // A notch of the wheel turns it by 15 degrees, clockwise on the screen.
    wheel(0.5, 0.45, 100);
    std::optional<TuioEvent> turned = sim.waitForEvent(
        [](const TuioEvent& e) { return e.kind == "update object" && std::fabs(e.angle - pi / 12) < 1e-4; });
    ASSERT_TRUE(turned) << seen();
    EXPECT_NEAR(turned->x, 0.5, 1 / surface.width);
    wheel(0.5, 0.45, -200);
    EXPECT_TRUE(sim.waitForEvent([](const TuioEvent& e) {
        return e.kind == "update object" && std::fabs(e.angle - (2 * pi - pi / 12)) < 1e-4;
    })) << seen();
    // A press on it drags it; it is no touch.
    mouse("mousePressed", 0.5, 0.45);
    mouse("mouseMoved", 0.6, 0.5);
    ASSERT_TRUE(eventAt("update object", 0.6, 0.5)) << seen();
    mouse("mouseReleased", 0.6, 0.5);
    for (const TuioEvent& e : sim.received().events()) EXPECT_EQ(e.kind.find("cursor"), std::string::npos) << e.line();
}

TEST_F(SimBrowserTest, ShiftAndDragMakeABlobOfTheDraggedSize) {
    mouse("mousePressed", 0.5, 0.5, shift);
    ASSERT_TRUE(sim.waitForEvent([](const TuioEvent& e) { return e.kind == "add blob"; })) << seen();
    mouse("mouseMoved", 0.65, 0.55, shift);
    mouse("mouseReleased", 0.65, 0.55, shift);
    std::optional<TuioEvent> blob = sim.waitForEvent([](const TuioEvent& e) {
        return e.kind == "update blob" && std::fabs(e.width - 0.3) < 0.01 && std::fabs(e.height - 0.1) < 0.01;
    });
    ASSERT_TRUE(blob) << seen();
    EXPECT_NEAR(blob->x, 0.5, 1 / surface.width);
    EXPECT_NEAR(blob->y, 0.5, 1 / surface.height);
    EXPECT_TRUE(browser.waitFor("document.getElementById('counts').textContent", "\"0 objects, 0 cursors, 1 blobs\"",
                                pageTimeout));
}

TEST_F(SimBrowserTest, APageClosedInTheMiddleOfATouchLiftsIt) {
    mouse("mousePressed", 0.25, 0.75);
    ASSERT_TRUE(eventAt("add cursor", 0.25, 0.75)) << seen();
    mouse("mouseMoved", 0.3, 0.7);
    ASSERT_TRUE(eventAt("update cursor", 0.3, 0.7)) << seen();
    browser.navigate("about:blank");
    EXPECT_TRUE(eventAt("remove cursor", 0.3, 0.7)) << seen();
}

TEST_F(SimBrowserTest, ThePageShowsWhatGoesOut) {
    browser.evaluate("document.querySelector('#palette button[data-symbol=\"5\"]').click()");
    mouse("mousePressed", 0.3, 0.3);
    mouse("mouseReleased", 0.3, 0.3);
    ASSERT_TRUE(pageHasObjectAt(0.3, 0.3));
    wheel(0.3, 0.3, 300);
    mouse("mousePressed", 0.6, 0.6, shift);
    mouse("mouseMoved", 0.75, 0.7, shift);
    mouse("mouseReleased", 0.75, 0.7, shift);
    mouse("mousePressed", 0.7, 0.3);
    mouse("mouseReleased", 0.7, 0.3, ctrl);
    mouse("mousePressed", 0.2, 0.7);
    mouse("mouseMoved", 0.25, 0.65);
    ASSERT_TRUE(browser.waitFor("document.getElementById('counts').textContent", "\"1 objects, 2 cursors, 1 blobs\"",
                                pageTimeout));
    EXPECT_EQ(browser.evaluate("document.getElementById('destination').textContent"),
              "\"sending TUIO to 127.0.0.1:" + std::to_string(sim.udpPort()) + " at up to 60 frames/s\"");
    // The viewer's event lines of what went out.
    ASSERT_TRUE(
        browser.waitFor("document.getElementById('log').textContent.includes('add obj 5 (')", "true", pageTimeout));
    EXPECT_EQ(browser.evaluate("document.getElementById('log').textContent.includes('add cur 0 (')"), "true");
    EXPECT_EQ(browser.evaluate("document.getElementById('log').textContent.includes('add blb 0 (')"), "true");
    // The object's id and angle on the surface beside it: 45 degrees.
    ASSERT_TRUE(
        browser.waitFor("[...entities.values()].some(e => e.type === 'object' && "
                        "Math.abs(e.angle - Math.PI / 4) < 1e-4)",
                        "true", pageTimeout));
    browser.screenshot("marovin-sim");
    mouse("mouseReleased", 0.25, 0.65);
    // A simulator that sends TUIO 2.0 says so.
    browser.evaluate("handle({message: 'simulator', to: '127.0.0.1:3333', tuio_version: '2.0', fps: 30, "
                     "source: 'desk', aspect_width: 4, aspect_height: 3})");
    EXPECT_EQ(browser.evaluate("document.getElementById('destination').textContent"),
              "\"sending TUIO 2.0 to 127.0.0.1:3333 at up to 30 frames/s as desk\"");
}
