// The feed's scene as a receiver sees it: played frame by frame through a
// sender, over loopback, into a client.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "ip/IpEndpointName.h"
#include "support/DatagramSink.h"
#include "support/RecordingListener.h"
#include "tools/feed/FeedScene.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioServer.h"

using namespace TUIO;
using tuiotest::RecordingListener;
using tuiotest::TuioEvent;

namespace {

const double pi = 3.141592653589793;
// A square of the viewer is 48 pixels wide; turned, it reaches 34 pixels
// from its centre, so two squares this far apart never touch.
const double squaresApart = 68;

struct Size {
    int objects, cursors;
};

std::string describe(Size size) {
    return std::to_string(size.objects) + " objects, " + std::to_string(size.cursors) + " cursors";
}

// GoogleTest finds this by argument-dependent lookup and prints the parameter as text instead of
// raw bytes.
void PrintTo(Size size, std::ostream* out) { *out << describe(size); }

// Joins a server, a sink, a client and a listener for one Size. The checks in play look at the
// state after a frame, while the tests read the listener's events afterwards for what happened
// between frames.
class Scene : public testing::TestWithParam<Size> {
protected:
    Scene() {
        testing::internal::CaptureStdout();  // the client's listening line
        // Nothing here connects the client: play hands it each datagram itself, so a check runs
        // only after that frame's datagrams were processed.
        client = std::make_unique<TuioClient>(0);
        testing::internal::GetCapturedStdout();
        client->addTuioListener(&listener);
    }

    // Plays the scene for the seconds given at the frame rate given; after
    // each frame, check sees what the client tracks.
    template <class Check>
    void play(FeedScene& scene, double seconds, int framesPerSecond, Check check) {
        // Both ends are played: 12 seconds at 30 frames per second are 361 frames, 0 to 360.
        for (int frame = 0; frame <= seconds * framesPerSecond; ++frame) {
            // The time is computed from the frame number rather than summed up, so the cut to
            // whole milliseconds never accumulates: frames 1, 2 and 3 fall at 33, 66 and 100 ms.
            scene.advance(TuioTime(long(1000.0 * frame / framesPerSecond)));
            for (const DatagramSink::Datagram& d : sink.takeAll(std::chrono::milliseconds(1)))
                client->ProcessPacket(d.bytes.data(), int(d.size()), IpEndpointName());
            check(client->getTuioObjects(), client->getTuioCursors());
        }
        // Picks up datagrams that arrived after the last frame's drain. No check follows, so they
        // show only in the listener's events.
        for (const DatagramSink::Datagram& d : sink.takeAll())
            client->ProcessPacket(d.bytes.data(), int(d.size()), IpEndpointName());
    }

    // The order of these members matters: the server needs the sink's port when it is built, and
    // the client, destroyed first, never outlives the listener it was given.
    DatagramSink sink;
    TuioServer server{"127.0.0.1", sink.port(), 65507};
    RecordingListener listener;
    std::unique_ptr<TuioClient> client;
};

}  // namespace

TEST_P(Scene, ObjectsStayOnTheSurfaceApartAndKeepMovingAndTurning) {
    Size size = GetParam();
    FeedScene scene(server, size.objects, size.cursors);
    int frames = 0;
    play(scene, 12, 30, [&](const std::list<TuioObject*>& objects, const std::list<TuioCursor*>&) {
        ++frames;
        // An ASSERT in this lambda leaves only the lambda, so a failure ends the checks of one
        // frame and play goes on with the next.
        ASSERT_EQ(int(objects.size()), size.objects) << "frame " << frames;
        for (TuioObject* a : objects) {
            EXPECT_TRUE(a->getX() >= 0.05f && a->getX() <= 0.95f && a->getY() >= 0.05f && a->getY() <= 0.95f)
                << a->getX() << "," << a->getY();
            EXPECT_TRUE(a->getAngle() >= 0 && a->getAngle() < 2 * pi) << a->getAngle();
            for (TuioObject* b : objects) {
                if (a == b) continue;
                // Positions are fractions of the surface, scaled here to 640 by 480 pixels: two
                // objects level with each other and 0.1 apart are 64 pixels apart, which is too
                // close.
                double dx = 640.0 * (a->getX() - b->getX()), dy = 480.0 * (a->getY() - b->getY());
                ASSERT_GE(std::hypot(dx, dy), squaresApart)
                    << "objects " << a->getSymbolID() << " and " << b->getSymbolID() << " at frame " << frames;
            }
        }
    });

    std::map<int32_t, int> updates;
    std::set<int32_t> symbols;
    for (const TuioEvent& e : listener.events()) {
        if (e.kind == "add object") symbols.insert(e.id);
        if (e.kind == "remove object") ADD_FAILURE() << "object " << e.id << " removed";
        if (e.kind == "update object") {
            ++updates[e.id];
            // The speed is in turns per second and signed by direction, hence fabs; 0.2 leaves
            // some slack below a quarter turn.
            EXPECT_GT(std::fabs(e.rotationSpeed), 0.2) << "turns at a quarter turn per second or faster";
            EXPECT_GT(e.xSpeed * e.xSpeed + e.ySpeed * e.ySpeed, 0) << "glides";
        }
    }
    EXPECT_EQ(int(symbols.size()), size.objects) << "one symbol per object";
    // The first of the 361 frames adds the object and the other 360 must each update it. Symbols
    // have to run from 0 without gaps, since a missing one reads as 0 updates here and fails.
    for (int symbol = 0; symbol < size.objects; ++symbol)
        EXPECT_EQ(updates[symbol], frames - 1) << "object " << symbol << " moves in every frame after its first";
}

TEST_P(Scene, TouchesLandAndLiftWithTheirCursorIdsReused) {
    Size size = GetParam();
    FeedScene scene(server, size.objects, size.cursors);
    play(scene, 12, 30, [&](const std::list<TuioObject*>&, const std::list<TuioCursor*>& cursors) {
        EXPECT_LE(int(cursors.size()), size.cursors);
        std::set<int32_t> ids;
        for (TuioCursor* c : cursors) {
            EXPECT_TRUE(ids.insert(c->getCursorID()).second) << "cursor id " << c->getCursorID() << " twice";
            // Ids must stay below the number of touches, so with 3 cursors only 0, 1 and 2 pass,
            // and a later touch has to take an id that was given back.
            EXPECT_LT(c->getCursorID(), size.cursors);
            EXPECT_TRUE(c->getX() > 0 && c->getX() < 1 && c->getY() > 0 && c->getY() < 1);
        }
    });

    std::map<int32_t, std::set<int32_t>> sessionsOfCursorId;
    int adds = 0, removes = 0;
    for (const TuioEvent& e : listener.events()) {
        if (e.kind == "add cursor") {
            ++adds;
            sessionsOfCursorId[e.id].insert(e.sessionId);
        }
        removes += e.kind == "remove cursor";
    }
    // Without touches no id can come back, so the reuse check at the end would fail for Size{3,
    // 0}.
    if (size.cursors == 0) {
        EXPECT_EQ(adds, 0);
        return;
    }
    // Every touch lands and lifts once per 3-second cycle: four times in 12 seconds.
    EXPECT_GE(adds, 4 * size.cursors);
    // Touches still down at the end have no remove yet, at most one per cursor: 12 adds with 3
    // cursors need at least 9 removes.
    EXPECT_GE(removes, adds - size.cursors);
    bool reused = false;
    for (const auto& [id, sessions] : sessionsOfCursorId) reused |= sessions.size() > 1;
    EXPECT_TRUE(reused) << "no cursor id came back for a new touch";
}

INSTANTIATE_TEST_SUITE_P(Sizes, Scene,
                         testing::Values(Size{1, 1}, Size{4, 3}, Size{6, 2}, Size{0, 5}, Size{3, 0}),
                         [](const testing::TestParamInfo<Size>& info) {
                             // Test names may hold only letters, digits and underscores, so "4
                             // objects, 3 cursors" becomes "4_objects__3_cursors".
                             std::string name = describe(info.param);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Where everything is depends on the time alone, not on how many frames
// came before.
TEST(SceneTiming, TheFrameRateDoesNotChangeWhereThingsAre) {
    // Only gives both servers a port to send to; the comparison reads the servers' own lists, not
    // the datagrams.
    DatagramSink sink;
    TuioServer slow("127.0.0.1", sink.port(), 65507), fast("127.0.0.1", sink.port(), 65507);
    FeedScene slowScene(slow, 5, 4), fastScene(fast, 5, 4);
    for (int ms = 0; ms <= 4000; ms += 100) slowScene.advance(TuioTime(long(ms)));
    // 4000 is a multiple of 16 as well as of 100, so both scenes end at exactly the same time,
    // after 251 and 41 frames.
    for (int ms = 0; ms <= 4000; ms += 16) fastScene.advance(TuioTime(long(ms)));
    fastScene.advance(TuioTime(4000L));  // a second frame at the same time changes nothing

    auto positions = [](auto entities) {
        // Ignores the order of the entities but keeps equal positions apart. The floats must match
        // exactly, with no tolerance.
        std::multiset<std::pair<float, float>> result;
        for (auto* e : entities) result.insert({e->getX(), e->getY()});
        return result;
    };
    EXPECT_EQ(positions(slow.getTuioObjects()), positions(fast.getTuioObjects()));
    EXPECT_EQ(positions(slow.getTuioCursors()), positions(fast.getTuioCursors()));
    // Two empty lists would also compare equal, so this makes sure that touches were down at 4000
    // ms.
    EXPECT_FALSE(slow.getTuioCursors().empty());
}

// Blobs stay for the whole scene, on the surface, and drift, turn and
// breathe: their width and height swell and shrink.
TEST(BlobScene, BlobsDriftTurnAndBreatheOnTheSurface) {
    DatagramSink sink;
    testing::internal::CaptureStdout();
    TuioClient client(0);
    testing::internal::GetCapturedStdout();
    RecordingListener listener;
    client.addTuioListener(&listener);
    const int count = 3;
    {
        // Destroyed with the scene, the server announces empty profiles.
        TuioServer server("127.0.0.1", sink.port(), 65507);
        FeedScene scene(server, 1, 1, count);
        for (int frame = 0; frame <= 12 * 30; ++frame) {
            scene.advance(TuioTime(long(1000.0 * frame / 30)));
            for (const DatagramSink::Datagram& d : sink.takeAll(std::chrono::milliseconds(1)))
                client.ProcessPacket(d.bytes.data(), int(d.size()), IpEndpointName());
            std::list<TuioBlob*> blobs = client.getTuioBlobs();
            ASSERT_EQ(int(blobs.size()), count) << "frame " << frame;
            std::set<int32_t> ids;
            for (TuioBlob* b : blobs) {
                // Three blobs with distinct ids below 3 leave no room for an id that grows over
                // time.
                EXPECT_TRUE(ids.insert(b->getBlobID()).second);
                EXPECT_LT(b->getBlobID(), count);
                EXPECT_TRUE(b->getX() >= 0.1f && b->getX() <= 0.9f && b->getY() >= 0.1f && b->getY() <= 0.9f)
                    << b->getX() << "," << b->getY();
                EXPECT_TRUE(b->getWidth() > 0 && b->getWidth() <= 0.2f && b->getHeight() > 0 &&
                            b->getHeight() <= 0.2f);
                // Width and height are the full axes, hence pi / 4: 0.2 by 0.1 gives about 0.0157.
                EXPECT_NEAR(b->getArea(), pi / 4 * b->getWidth() * b->getHeight(), 1e-6) << "an ellipse's area";
            }
        }
    }
    // Fetches what the server sent on its way out; without this the client would still hold the
    // blobs and no removal would be counted.
    for (const DatagramSink::Datagram& d : sink.takeAll())
        client.ProcessPacket(d.bytes.data(), int(d.size()), IpEndpointName());

    struct Range {
        // Starts inside out, so the first value between 0 and 1 sets both ends. A blob that was
        // never updated keeps a spread of -1 and fails the checks below.
        float least = 1, most = 0;
        void take(float value) {
            least = std::min(least, value);
            most = std::max(most, value);
        }
    };
    std::map<int32_t, Range> widths, heights;
    std::map<int32_t, std::set<std::pair<float, float>>> places;
    int turning = 0, updates = 0, removals = 0;
    for (const TuioEvent& e : listener.events()) {
        if (e.kind == "update blob") {
            ++updates;
            turning += std::fabs(e.rotationSpeed) > 0.05;
            places[e.id].insert({e.x, e.y});
            widths[e.id].take(e.width);
            heights[e.id].take(e.height);
        }
        removals += e.kind == "remove blob";
    }
    EXPECT_EQ(removals, count) << "each blob goes only when the scene does";
    // 361 frames less the one that adds the blobs: 3 times 360, or 1080 updates.
    EXPECT_EQ(updates, count * 12 * 30);
    EXPECT_EQ(turning, updates) << "every blob turns in every frame";
    for (int32_t id = 0; id < count; ++id) {
        EXPECT_GT(widths[id].most - widths[id].least, 0.1f) << "blob " << id << " breathes";
        EXPECT_GT(heights[id].most - heights[id].least, 0.06f) << "blob " << id << " breathes";
        // Equal positions collapse in the set, so 360 entries mean that no blob was reported at
        // the same place twice.
        EXPECT_EQ(places[id].size(), std::size_t(12 * 30)) << "blob " << id << " drifts";
    }
}
