// marovin-web's page in a real browser, headless chromium, with pixels read
// back from screenshots: objects as turned black squares where the scene puts
// them, the counts beside them, and a page that reconnects by itself when the
// program restarts.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

namespace {

// Two trackers sending a frame each every 20 ms until stopped, each one
// object: "steady" at (0.25, 0.5) with every frame number, "lossy" at
// (0.75, 0.5) losing every third.
class TwoTrackers {
public:
    explicit TwoTrackers(WebProgram& web) : web(web), sending([this] { run(); }) {}
    ~TwoTrackers() {
        stopped = true;
        sending.join();
    }

private:
    void run() {
        for (int32_t frame = 1; !stopped; ++frame) {
            send("steady", frame, 0.25f);
            if (frame % 3 != 0) send("lossy", frame, 0.75f);
            std::this_thread::sleep_for(20ms);
        }
    }
    void send(const char* source, int32_t frame, float x) {
        tuiotest::TuioPacketBuilder builder;
        builder.beginBundle().source(tuiotest::objectProfile, source).alive(tuiotest::objectProfile, {5});
        builder.set(ObjectSet{5, 1, x, 0.5f, 0});
        web.send(builder.fseq(tuiotest::objectProfile, frame).endBundle().bytes());
    }

    WebProgram& web;
    std::atomic<bool> stopped{false};
    std::thread sending;
};

// A value of a source's health panel, by the name it shows and the field.
std::string panelField(const std::string& source, const std::string& field) {
    return "(() => { const f = document.querySelector('#sources [data-name=\"" + source + "\"] [data-field=\"" + field +
           "\"]'); return f === null ? null : f.textContent; })()";
}

// The colours of a plot's two lines, as tests on a pixel's r, g and b.
const char* const rateBlue = "b > 150 && r < 100";
const char* const p99Orange = "r > 150 && g > 60 && g < 130 && b < 60";

// How many pixels of a plot, the canvas that the expression gives, are in the
// colour of one of its lines.
std::string linePixels(const std::string& canvas, const std::string& colourTest) {
    return "(() => { const c = " + canvas +
           "; if (c === null) return 0; const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
           " let n = 0; for (let i = 0; i < d.length; i += 4) { const r = d[i], g = d[i + 1], b = d[i + 2];"
           " if (d[i + 3] > 128 && (" +
           colourTest + ")) ++n; } return n; })()";
}

// The mean height of a line's pixels within the columns from fraction x0 to
// x1 of the plot's width, as a fraction of its height; null where there are
// none.
std::string lineHeight(const std::string& canvas, const std::string& colourTest, double x0, double x1) {
    return "(() => { const c = " + canvas +
           "; const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; let n = 0, sum = 0;"
           " for (let y = 0; y < c.height; ++y) for (let x = Math.floor(" +
           std::to_string(x0) + " * c.width); x < " + std::to_string(x1) +
           " * c.width; ++x) { const i = 4 * (y * c.width + x); const r = d[i], g = d[i + 1], b = d[i + 2];"
           " if (d[i + 3] > 128 && (" +
           colourTest + ")) { ++n; sum += y + 0.5; } } return n === 0 ? null : sum / n / c.height; })()";
}

std::string plotOf(const std::string& source) {
    return "document.querySelector('#sources [data-name=\"" + source + "\"] canvas.plot')";
}

}  // namespace

// A panel for each source with its name, version, frame rate, intervals,
// counts of the last minute, tracked entities and a plot of the last minute;
// the lossy tracker's panel shows its missed frames. Clicking a panel shows
// that source's entities alone, clicking it again every source's.
TEST_F(WebBrowserTest, EachSourceHasAHealthPanelAndClickingOneShowsItAlone) {
    WebProgram web;
    browser.navigate(web.url());
    ASSERT_TRUE(browser.waitFor(status, "\"connected\"", pageTimeout));
    TwoTrackers trackers(web);
    ASSERT_TRUE(browser.waitFor("Number(" + panelField("lossy", "missed") + ") > 0", "true", pageTimeout))
        << browser.evaluate("document.getElementById('sources').textContent");
    // Two lines of statistics at least, for a plot of two points.
    ASSERT_TRUE(browser.waitFor("[1, 2].every(id => health.has(id) && health.get(id).seconds.filter(s => s.rate > "
                                "0).length >= 2)",
                                "true", pageTimeout));

    EXPECT_EQ(browser.evaluate(panelField("steady", "missed")), "\"0\"");
    EXPECT_EQ(browser.evaluate(panelField("steady", "late")), "\"0\"");
    EXPECT_EQ(browser.evaluate(panelField("steady", "tracked")), "\"1\"");
    EXPECT_EQ(browser.evaluate(panelField("lossy", "tracked")), "\"1\"");
    EXPECT_EQ(browser.evaluate(panelField("steady", "version")), "\"TUIO 1.1\"");
    // 50 frames a second, 20 ms apart; two thirds of that, 20 or 40 ms apart.
    const std::string steadyRate = "Number(" + panelField("steady", "rate") + ")";
    const std::string lossyRate = "Number(" + panelField("lossy", "rate") + ")";
    EXPECT_EQ(browser.evaluate(steadyRate + " > 20 && " + steadyRate + " < 80"), "true")
        << browser.evaluate(panelField("steady", "rate"));
    EXPECT_EQ(browser.evaluate(lossyRate + " > 0 && " + lossyRate + " < " + steadyRate), "true")
        << browser.evaluate(panelField("lossy", "rate"));
    EXPECT_EQ(
        browser.evaluate("Number(" + panelField("lossy", "p99") + ") > Number(" + panelField("steady", "p50") + ")"),
        "true");
    std::string heads = browser.evaluate("[...document.querySelectorAll('#sources .head')].map(h => h.textContent)");
    EXPECT_EQ(heads, "[\"1: steadyTUIO 1.1\",\"2: lossyTUIO 1.1\"]");
    // Both lines of each plot drawn, the frame rate in blue and the p99 in
    // orange: two seconds apart, a line of some 8 pixels each (nothing else
    // on the plot has either colour).
    for (const char* source : {"steady", "lossy"}) {
        EXPECT_EQ(browser.evaluate(linePixels(plotOf(source), rateBlue) + " > 3"), "true")
            << source << ": " << browser.evaluate(linePixels(plotOf(source), rateBlue));
        EXPECT_EQ(browser.evaluate(linePixels(plotOf(source), p99Orange) + " > 3"), "true")
            << source << ": " << browser.evaluate(linePixels(plotOf(source), p99Orange));
    }

    Surface s = surfaceOf(browser);
    const double offset = s.height / 40;  // beside the symbol id in the middle
    auto drawn = [&](const std::string& name, double x) {
        RgbImage image = browser.screenshot(name);
        return std::make_pair(tinted(image.at(s.x(0.25) + offset, s.y(0.5) + offset)),
                              tinted(image.at(s.x(x) + offset, s.y(0.5) + offset)));
    };
    browser.evaluate("document.querySelector('#sources [data-name=\"steady\"]').click()");
    ASSERT_TRUE(browser.waitFor("document.querySelector('#sources .chosen').dataset.name", "\"steady\"", pageTimeout));
    std::this_thread::sleep_for(200ms);
    auto [steady, lossy] = drawn("steady-alone", 0.75);
    EXPECT_TRUE(steady) << "the chosen source's object is drawn";
    EXPECT_FALSE(lossy) << "the other source's object is not";
    EXPECT_EQ(browser.evaluate("document.getElementById('shown').textContent"),
              "\"only source 1 shown; click it again to show every source\"");

    browser.evaluate("document.querySelector('#sources [data-name=\"steady\"]').click()");
    ASSERT_TRUE(browser.waitFor("document.querySelector('#sources .chosen') === null", "true", pageTimeout));
    std::this_thread::sleep_for(200ms);
    auto [steadyAgain, lossyAgain] = drawn("both-again", 0.75);
    EXPECT_TRUE(steadyAgain);
    EXPECT_TRUE(lossyAgain);
}

// Beside the table in a wide window; in one narrower than 900 pixels the
// panels go below it.
TEST_F(WebBrowserTest, InNarrowWindowsThePanelsGoBelowTheTable) {
    WebProgram web;
    TwoTrackers trackers(web);
    const std::string where =
        "(() => { const t = document.getElementById('table').getBoundingClientRect();"
        " const p = document.querySelector('#sources .panel').getBoundingClientRect();"
        " return p.left >= t.right ? 'beside' : p.top >= t.bottom ? 'below' : 'over'; })()";
    const std::string panelShown = "document.querySelector('#sources .panel') !== null";
    browser.navigate(web.url());
    ASSERT_TRUE(browser.waitFor(panelShown, "true", pageTimeout));
    EXPECT_EQ(browser.evaluate(where), "\"beside\"");
    HeadlessBrowser narrow(700, 1000);
    narrow.navigate(web.url());
    ASSERT_TRUE(narrow.waitFor(panelShown, "true", pageTimeout));
    EXPECT_EQ(narrow.evaluate(where), "\"below\"");
    // The table still fills the window's width.
    JsonValue widths = JsonValue::parse(
        narrow.evaluate("[document.getElementById('table').getBoundingClientRect().width, window.innerWidth]"));
    EXPECT_GT(widths.array()[0].number(), 0.9 * widths.array()[1].number() - 30);
}

// The plot of a known minute: the frame rate at 50 and the p99 at 20 ms for
// the older half, then 25 and 40 ms, and no p99 in the last five seconds.
// Each line keeps to its half, rate above and p99 below, each scaled to its
// own highest value, the newest second at the right and a gap where a value
// is missing.
TEST_F(WebBrowserTest, ThePlotDrawsTheLastMinuteEachLineInItsHalfToItsOwnScale) {
    WebProgram web;
    browser.navigate(web.url());
    ASSERT_TRUE(browser.waitFor(status, "\"connected\"", pageTimeout));
    browser.evaluate(
        "(() => { const c = document.createElement('canvas'); c.id = 'known'; c.style.cssText = 'display: block; "
        "width: 300px; height: 48px'; document.body.append(c); const seconds = []; for (let i = 0; i < 60; ++i) "
        "seconds.push({ rate: i < 30 ? 50 : 25, p99: i < 30 ? 20 : i < 55 ? 40 : null }); drawPlot(c, seconds); "
        "})()");
    const std::string known = "document.getElementById('known')";
    // Heights as fractions of the plot's 48 pixels: a half is 24, a line
    // spans 20 of them from 2 above the half's bottom.
    struct Expected {
        const char* what;
        const char* colour;
        double x0, x1;
        const char* height;  // null for no line there
    } cases[] = {
        {"the older rate at the top", rateBlue, 0.05, 0.45, "0.042"},
        {"the newer rate at half the upper half", rateBlue, 0.55, 0.9, "0.25"},
        {"the rate goes on where the p99 stops", rateBlue, 0.95, 0.99, "0.25"},
        {"the older p99 at half the lower half", p99Orange, 0.05, 0.45, "0.75"},
        {"the newer p99 at the top of the lower half", p99Orange, 0.55, 0.9, "0.542"},
        {"no p99 in the last five seconds", p99Orange, 0.95, 0.99, nullptr},
    };
    for (const Expected& e : cases) {
        const std::string height = lineHeight(known, e.colour, e.x0, e.x1);
        if (e.height == nullptr) {
            EXPECT_EQ(browser.evaluate(height), "null") << e.what;
        } else {
            EXPECT_EQ(browser.evaluate("Math.abs(" + height + " - " + e.height + ") < 0.04"), "true")
                << e.what << ": " << browser.evaluate(height);
        }
    }
}
