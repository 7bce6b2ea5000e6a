// marovin-web's page in a real browser, headless chromium, with pixels read
// back from screenshots: objects as turned black squares where the scene puts
// them, the counts beside them, and a page that reconnects by itself when the
// program restarts.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/HeadlessBrowser.h"
#include "support/JsonValue.h"
#include "support/TuioPacketBuilder.h"
#include "support/WebProgram.h"

using namespace std::chrono_literals;
using tuiotest::BlobSet;
using tuiotest::ObjectSet;

namespace {

const double pi = 3.14159265358979323846;
const auto pageTimeout = 30s;

// Where the page drew its surface, in the screenshot's pixels.
struct Surface {
    double left, top, width, height;
    double x(double tuioX) const { return left + tuioX * width; }
    double y(double tuioY) const { return top + tuioY * height; }
};

Surface surfaceOf(HeadlessBrowser& browser) {
    JsonValue rect = JsonValue::parse(browser.evaluate(
        "(() => { const r = document.getElementById('table').getBoundingClientRect();"
        " return [r.left, r.top, r.width, r.height]; })()"));
    const auto& v = rect.array();
    return Surface{v[0].number(), v[1].number(), v[2].number(), v[3].number()};
}

bool black(RgbImage::Rgb p) { return p.r < 60 && p.g < 60 && p.b < 60; }
bool white(RgbImage::Rgb p) { return p.r > 200 && p.g > 200 && p.b > 200; }
bool grey(RgbImage::Rgb p) {
    return p.r > 100 && p.r < 160 && std::abs(p.r - p.g) < 8 && std::abs(p.r - p.b) < 8;
}
// A colour of its own: neither grey nor black nor white.
bool tinted(RgbImage::Rgb p) { return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 30; }

std::string describe(RgbImage::Rgb p) {
    return "rgb(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + ")";
}

struct Placed {
    double x, y, angle;  // TUIO units and radians
};

// Checks that a square of the page's size, turned by the angle, covers the
// object's place: black at its turned corners and edges, and, where no other
// object is near, white where the corners of an unturned square (or one
// turned the other way) would be.
void expectTurnedSquare(const RgbImage& image, const Surface& s, const Placed& o, const std::vector<Placed>& all,
                        const std::string& what) {
    const double half = s.height / 20;
    const double cx = s.x(o.x), cy = s.y(o.y);
    auto point = [&](double direction, double radius) {
        return image.at(cx + radius * std::cos(direction), cy + radius * std::sin(direction));
    };
    for (int k = 0; k < 4; ++k) {
        double corner = o.angle + pi / 4 + k * pi / 2;
        double edge = o.angle + k * pi / 2;
        EXPECT_TRUE(black(point(corner, 0.85 * half * std::sqrt(2.0)))) << what << ": corner " << k << " is "
                                                                        << describe(point(corner, 0.85 * half * std::sqrt(2.0)));
        EXPECT_TRUE(black(point(edge, 0.75 * half))) << what << ": edge " << k;
    }
    bool alone = true;
    for (const Placed& other : all)
        if (&other != &o && std::hypot(s.x(other.x) - cx, s.y(other.y) - cy) < 4 * half) alone = false;
    if (!alone) return;
    // A quarter turn away from the square's own corners lies past its edges.
    for (int k = 0; k < 4; ++k) {
        double unturned = pi / 4 + k * pi / 2;
        double mirrored = -o.angle + pi / 4 + k * pi / 2;
        if (std::fabs(std::remainder(unturned - (o.angle + pi / 4), pi / 2)) > 0.3) {
            EXPECT_TRUE(white(point(unturned, 1.25 * half))) << what << ": unturned corner " << k;
        }
        if (std::fabs(std::remainder(mirrored - (o.angle + pi / 4), pi / 2)) > 0.3) {
            EXPECT_TRUE(white(point(mirrored, 1.25 * half))) << what << ": mirrored corner " << k;
        }
    }
}

std::vector<Placed> objectsOnThePage(HeadlessBrowser& browser) {
    JsonValue list = JsonValue::parse(browser.evaluate(
        "[...entities.values()].filter(e => e.type === 'object').map(e => [e.x, e.y, e.angle])"));
    std::vector<Placed> placed;
    for (const JsonValue& o : list.array())
        placed.push_back({o.array()[0].number(), o.array()[1].number(), o.array()[2].number()});
    return placed;
}

const char* const counts = "document.getElementById('counts').textContent";
const char* const status = "document.getElementById('status').textContent";

class WebBrowserTest : public testing::Test {
protected:
    void TearDown() override {
        if (!HasFailure()) return;
        browser.keepScreenshots();
        std::cerr << "screenshots kept in " << browser.directory() << std::endl;
    }

    HeadlessBrowser browser{1200, 800};
};

}  // namespace

TEST_F(WebBrowserTest, ObjectsAreBlackSquaresTurnedByTheirAngleWhereTheSenderPutsThem) {
    WebProgram web;
    browser.navigate(web.url());
    ASSERT_TRUE(browser.waitFor(status, "\"connected\"", pageTimeout));
    const std::vector<Placed> placed = {{0.25, 0.5, pi / 8}, {0.7, 0.3, -pi / 6}, {0.6, 0.75, 0}};
    std::vector<ObjectSet> sets;
    std::vector<int32_t> alive;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        int32_t session = int32_t(10 + i);
        sets.push_back(ObjectSet{session, int32_t(i), float(placed[i].x), float(placed[i].y), float(placed[i].angle)});
        alive.push_back(session);
    }
    web.send(tuiotest::objectFrame(1, alive, sets));
    ASSERT_TRUE(browser.waitFor(counts, "\"3 objects, 0 cursors, 0 blobs\"", pageTimeout));
    std::this_thread::sleep_for(200ms);  // a drawing pass after the message
    Surface surface = surfaceOf(browser);
    EXPECT_NEAR(surface.width / surface.height, 4.0 / 3.0, 0.01) << "the surface keeps the table's aspect";
    RgbImage image = browser.screenshot("three-objects");
    for (std::size_t i = 0; i < placed.size(); ++i)
        expectTurnedSquare(image, surface, placed[i], placed, "object " + std::to_string(i));
    // The surface is white away from the objects.
    EXPECT_TRUE(white(image.at(surface.x(0.05), surface.y(0.95))));
    EXPECT_TRUE(white(image.at(surface.x(0.95), surface.y(0.05))));

    // Removed objects leave the drawing.
    web.send(tuiotest::objectFrame(2, {}));
    ASSERT_TRUE(browser.waitFor(counts, "\"0 objects, 0 cursors, 0 blobs\"", pageTimeout));
    std::this_thread::sleep_for(200ms);
    image = browser.screenshot("no-objects");
    for (const Placed& p : placed) EXPECT_TRUE(white(image.at(surface.x(p.x), surface.y(p.y) + surface.height / 40)));
}

TEST_F(WebBrowserTest, ABlobIsAGreyEllipseOfItsSizeAndAngleBeneathTheObjects) {
    WebProgram web;
    browser.navigate(web.url());
    ASSERT_TRUE(browser.waitFor(status, "\"connected\"", pageTimeout));
    const double angle = pi / 6, width = 0.4, height = 0.12;
    web.send(tuiotest::blobFrame(1, {3}, {BlobSet{3, 0.5f, 0.5f, float(angle), float(width), float(height), 0.04f}}));
    // An object on the blob's long axis, drawn over it.
    const double along = 0.12;
    const Placed onTop{0.5 + along * std::cos(angle) * 3 / 4, 0.5 + along * std::sin(angle), 0};
    web.send(tuiotest::objectFrame(1, {4}, {ObjectSet{4, 1, float(onTop.x), float(onTop.y), 0}}));
    ASSERT_TRUE(browser.waitFor(counts, "\"1 objects, 0 cursors, 1 blobs\"", pageTimeout));
    std::this_thread::sleep_for(200ms);
    Surface s = surfaceOf(browser);
    RgbImage image = browser.screenshot("blob");
    // In pixels, the ellipse's half axes follow the surface's width and height.
    const double cx = s.x(0.5), cy = s.y(0.5);
    const double major = width * s.width / 2, minor = height * s.height / 2;
    auto at = [&](double u, double v) {  // along the blob's own axes, in pixels
        return image.at(cx + u * std::cos(angle) - v * std::sin(angle), cy + u * std::sin(angle) + v * std::cos(angle));
    };
    for (double u : {-0.9, -0.5, 0.0})
        EXPECT_TRUE(grey(at(u * major, 0))) << "along the long axis at " << u << ": " << describe(at(u * major, 0));
    for (double v : {-0.8, 0.8}) EXPECT_TRUE(grey(at(0, v * minor))) << "across at " << v << ": " << describe(at(0, v * minor));
    for (double u : {-1.1, 1.1}) EXPECT_TRUE(white(at(u * major, 0))) << "past the long axis at " << u;
    for (double v : {-1.3, 1.3}) EXPECT_TRUE(white(at(0, v * minor))) << "past the short axis at " << v;
    // Unturned, the ellipse would cover this point at the end of its long axis.
    EXPECT_TRUE(white(image.at(cx - 0.9 * major, cy))) << describe(image.at(cx - 0.9 * major, cy));
    expectTurnedSquare(image, s, onTop, {onTop}, "the object on the blob");
}

TEST_F(WebBrowserTest, TwoSourcesAreTintedApartAndNamed) {
    WebProgram web;
    browser.navigate(web.url());
    ASSERT_TRUE(browser.waitFor(status, "\"connected\"", pageTimeout));
    for (const char* source : {"left", "right@192.0.2.7"}) {
        tuiotest::TuioPacketBuilder builder;
        bool left = std::string(source) == "left";
        builder.beginBundle().source(tuiotest::objectProfile, source).alive(tuiotest::objectProfile, {5});
        builder.set(ObjectSet{5, 1, left ? 0.25f : 0.75f, 0.5f, 0});
        web.send(builder.fseq(tuiotest::objectProfile, 1).endBundle().bytes());
    }
    ASSERT_TRUE(browser.waitFor(counts, "\"2 objects, 0 cursors, 0 blobs\"", pageTimeout));
    std::this_thread::sleep_for(200ms);
    Surface s = surfaceOf(browser);
    RgbImage image = browser.screenshot("two-sources");
    const double offset = s.height / 40;  // beside the symbol id in the middle
    RgbImage::Rgb left = image.at(s.x(0.25) + offset, s.y(0.5) + offset);
    RgbImage::Rgb right = image.at(s.x(0.75) + offset, s.y(0.5) + offset);
    EXPECT_TRUE(tinted(left)) << describe(left);
    EXPECT_TRUE(tinted(right)) << describe(right);
    EXPECT_GT(std::abs(left.r - right.r) + std::abs(left.g - right.g) + std::abs(left.b - right.b), 60)
        << describe(left) << " and " << describe(right);
    std::string names = browser.evaluate("document.getElementById('sources').textContent");
    EXPECT_NE(names.find("left"), std::string::npos) << names;
    EXPECT_NE(names.find("right@192.0.2.7"), std::string::npos) << names;
}

TEST_F(WebBrowserTest, TheFeedsSceneAppearsWithItsCountsAndEventLines) {
    WebProgram web;
    browser.navigate(web.url());
    ASSERT_TRUE(browser.waitFor(status, "\"connected\"", pageTimeout));
    ChildProcess feed({MAROVIN_FEED, "--port", std::to_string(web.udpPort()), "--objects", "3", "--cursors", "2",
                       "--blobs", "2"},
                      {}, ChildProcess::ErrorOutput::Discarded);
    ASSERT_TRUE(browser.waitFor("document.getElementById('counts').textContent.startsWith('3 objects') && "
                                "document.getElementById('counts').textContent.endsWith('2 blobs')",
                                "true", pageTimeout));
    ASSERT_TRUE(browser.waitFor("Number(document.getElementById('rate').textContent.split(' ')[0]) > 20", "true",
                                pageTimeout));
    // Frozen, so that the page and the picture show the same moment.
    kill(feed.pid(), SIGSTOP);
    std::this_thread::sleep_for(300ms);
    std::vector<Placed> placed = objectsOnThePage(browser);
    JsonValue blobs = JsonValue::parse(browser.evaluate(
        "[...entities.values()].filter(e => e.type === 'blob').map(e => [e.x, e.y, e.angle, e.width, e.height])"));
    Surface surface = surfaceOf(browser);
    RgbImage image = browser.screenshot("feed");
    kill(feed.pid(), SIGCONT);
    ASSERT_EQ(placed.size(), 3u);
    for (std::size_t i = 0; i < placed.size(); ++i)
        expectTurnedSquare(image, surface, placed[i], placed, "object " + std::to_string(i));
    // Each blob is grey at its centre and along its long axis, where no object lies over it.
    ASSERT_EQ(blobs.array().size(), 2u);
    int blobsSeen = 0;
    for (const JsonValue& b : blobs.array()) {
        const auto& v = b.array();
        double x = v[0].number(), y = v[1].number(), angle = v[2].number();
        double major = std::max(v[3].number() * surface.width, v[4].number() * surface.height) / 2;
        bool uncovered = true;
        for (const Placed& o : placed)
            if (std::hypot(surface.x(o.x) - surface.x(x), surface.y(o.y) - surface.y(y)) < major + surface.height / 10)
                uncovered = false;
        if (!uncovered) continue;
        ++blobsSeen;
        RgbImage::Rgb centre = image.at(surface.x(x), surface.y(y));
        EXPECT_TRUE(grey(centre)) << "blob at " << x << "," << y << ": " << describe(centre);
        double alongX = v[3].number() >= v[4].number() ? std::cos(angle) : -std::sin(angle);
        double alongY = v[3].number() >= v[4].number() ? std::sin(angle) : std::cos(angle);
        RgbImage::Rgb end = image.at(surface.x(x) + 0.8 * major * alongX, surface.y(y) + 0.8 * major * alongY);
        EXPECT_TRUE(grey(end)) << "blob at " << x << "," << y << ", along its long axis: " << describe(end);
    }
    std::cerr << blobsSeen << " of 2 blobs lay clear of the objects" << std::endl;

    // The pane shows the viewer's event lines.
    std::string log = browser.evaluate("document.getElementById('log').textContent");
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(set obj \d+ \(\d+\) [-.0-9e]+ [-.0-9e]+ )"))) << log.substr(0, 300);
    // Paused, the pane stands still.
    browser.evaluate("document.getElementById('pause').click()");
    std::string paused = browser.evaluate("document.getElementById('log').textContent");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(browser.evaluate("document.getElementById('log').textContent"), paused);
    feed.stop(5s);
}

TEST_F(WebBrowserTest, ThePageReconnectsWhenTheProgramRestarts) {
    auto web = std::make_unique<WebProgram>();
    const int httpPort = web->httpPort();
    browser.navigate(web->url());
    ASSERT_TRUE(browser.waitFor(status, "\"connected\"", pageTimeout));
    web->send(tuiotest::objectFrame(1, {5}, {ObjectSet{5, 1, 0.25f, 0.25f, 0}}));
    ASSERT_TRUE(browser.waitFor(counts, "\"1 objects, 0 cursors, 0 blobs\"", pageTimeout));

    EXPECT_EQ(web->stop(), 0);
    web.reset();
    ASSERT_TRUE(browser.waitFor(status, "\"reconnecting\"", pageTimeout));

    web = std::make_unique<WebProgram>(httpPort);
    ASSERT_TRUE(browser.waitFor(status, "\"connected\"", pageTimeout));
    // The new program's state replaces the old one's.
    EXPECT_TRUE(browser.waitFor(counts, "\"0 objects, 0 cursors, 0 blobs\"", pageTimeout));
    const Placed moved{0.75, 0.6, pi / 5};
    web->send(tuiotest::objectFrame(1, {7}, {ObjectSet{7, 2, float(moved.x), float(moved.y), float(moved.angle)}}));
    ASSERT_TRUE(browser.waitFor(counts, "\"1 objects, 0 cursors, 0 blobs\"", pageTimeout));
    std::this_thread::sleep_for(200ms);
    Surface surface = surfaceOf(browser);
    RgbImage image = browser.screenshot("after-restart");
    expectTurnedSquare(image, surface, moved, {moved}, "the object after the restart");
    EXPECT_TRUE(white(image.at(surface.x(0.25), surface.y(0.25))));
}
