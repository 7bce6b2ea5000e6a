#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/RecordingListener.h"
#include "support/TuioPacketBuilder.h"
#include "tuio/TuioBlob.h"
#include "tuio/TuioClient.h"

using namespace TUIO;
using namespace tuiotest;
using testing::ElementsAre;

namespace {

void letTimePass() { std::this_thread::sleep_for(std::chrono::milliseconds(3)); }

class BlobFrames : public testing::Test {
protected:
    BlobFrames() {
        TuioTime::initSession();
        client.addTuioListener(&listener);
    }

    TuioClient client{0};
    RecordingListener listener;
};

}  // namespace

TEST_F(BlobFrames, NewBlobIsAddedAtRestWithItsShapeAndFoundByItsSessionId) {
    feed(client, blobFrame(1, {12}, {{12, 0.5f, 0.25f, 1.5f, 0.125f, 0.0625f, 0.005f, 0.5f, 0.5f, 1, 1, 1}}));
    ASSERT_THAT(listener.lines(), ElementsAre("add blob 12/0 0.5,0.25 state 0", "refresh"));
    TuioEvent added = listener.events()[0];
    EXPECT_EQ(added.angle, 1.5f);
    EXPECT_EQ(added.width, 0.125f);
    EXPECT_EQ(added.height, 0.0625f);
    EXPECT_EQ(added.area, 0.005f);
    EXPECT_EQ(added.xSpeed, 0);
    EXPECT_EQ(added.rotationSpeed, 0);
    EXPECT_EQ(added.sourceId, 0);
    EXPECT_EQ(added.sourceName, "");
    EXPECT_EQ(listener.events()[1].profile, "2Dblb");
    EXPECT_EQ(listener.events()[1].sourceId, 0);

    TuioBlob* tblb = client.getTuioBlob(12);
    ASSERT_NE(tblb, nullptr);
    EXPECT_EQ(tblb->getBlobID(), 0);
    EXPECT_EQ(client.getTuioBlobs().size(), 1u);
    EXPECT_EQ(client.getTuioObject(12), nullptr);
    EXPECT_EQ(client.getTuioCursor(12), nullptr);
}

TEST_F(BlobFrames, SentMotionAndRotationAreTakenAndAResizeAloneIsAnUpdate) {
    feed(client, blobFrame(1, {3}, {{3, 0.5f, 0.5f, 0, 0.1f, 0.1f, 0.01f}}));
    feed(client, blobFrame(2, {3}, {{3, 0.6f, 0.4f, 0.5f, 0.2f, 0.1f, 0.02f, 0.25f, -0.5f, 0.75f, -1, 2}}));
    feed(client, blobFrame(3, {3}, {{3, 0.6f, 0.4f, 0.5f, 0.3f, 0.1f, 0.03f, 0.25f, -0.5f, 0.75f, -1, 2}}));
    feed(client, blobFrame(4, {3}, {{3, 0.6f, 0.4f, 0.5f, 0.3f, 0.1f, 0.03f, 0.25f, -0.5f, 0.75f, -1, 2}}));
    ASSERT_THAT(listener.lines(),
                ElementsAre("add blob 3/0 0.5,0.5 state 0", "refresh", "update blob 3/0 0.6,0.4 state 2", "refresh",
                            "update blob 3/0 0.6,0.4 state 2", "refresh", "refresh"));
    TuioEvent moved = listener.events()[2];
    EXPECT_EQ(moved.xSpeed, 0.25f);
    EXPECT_EQ(moved.ySpeed, -0.5f);
    EXPECT_EQ(moved.motionAccel, -1);
    EXPECT_EQ(moved.rotationSpeed, 0.75f);
    EXPECT_EQ(moved.rotationAccel, 2);
    EXPECT_EQ(moved.width, 0.2f);
    EXPECT_EQ(listener.events()[4].width, 0.3f);
    EXPECT_EQ(listener.events()[4].area, 0.03f);
}

TEST_F(BlobFrames, MovingAndTurningWithZeroSpeedsDerivesThemFromThePath) {
    feed(client, blobFrame(1, {3}, {{3, 0.5f, 0.5f, 0, 0.1f, 0.1f, 0.01f}}));
    letTimePass();
    feed(client, blobFrame(2, {3}, {{3, 0.6f, 0.5f, 0.5f, 0.1f, 0.1f, 0.01f}}));
    std::vector<TuioEvent> events = listener.events();
    ASSERT_THAT(listener.lines(), ElementsAre("add blob 3/0 0.5,0.5 state 0", "refresh",
                                              "update blob 3/0 0.6,0.5 state 1", "refresh"));
    double seconds = (events[3].time - events[1].time).getTotalMilliseconds() / 1000.0;
    ASSERT_GT(seconds, 0);
    EXPECT_NEAR(events[2].xSpeed, 0.1 / seconds, 1e-3);
    EXPECT_NEAR(events[2].rotationSpeed, 0.5 / (2 * 3.14159265) / seconds, 1e-3);

    // Turning in place with a sent rotation: Rotating, as an object would be.
    feed(client, blobFrame(3, {3}, {{3, 0.6f, 0.5f, 1.0f, 0.1f, 0.1f, 0.01f, 0, 0, 0.5f, 0, 1}}));
    EXPECT_EQ(listener.lines()[4], "update blob 3/0 0.6,0.5 state 5");
}

// The same numbering as touches: the nearest free id, the highest lowered
// when it is freed, and a fresh start once every blob has gone.
TEST_F(BlobFrames, BlobIdsAreHandedOutAndReusedAsCursorIdsAre) {
    auto blob = [](int32_t sessionId, float x) { return BlobSet{sessionId, x, 0.5f, 0, 0.1f, 0.1f, 0.01f}; };
    struct Step {
        std::vector<int32_t> alive;
        std::vector<BlobSet> added;
        std::vector<int32_t> expectedIds;
    } steps[] = {
        {{1, 2, 3}, {blob(1, 0.1f), blob(2, 0.5f), blob(3, 0.9f)}, {0, 1, 2}},
        {{3}, {}, {}},
        {{3, 4}, {blob(4, 0.45f)}, {1}},
        {{3, 4, 5}, {blob(5, 0.45f)}, {0}},
        {{3, 4, 5, 6}, {blob(6, 0.2f)}, {3}},
        {{}, {}, {}},
        {{7}, {blob(7, 0.9f)}, {0}},
    };
    int32_t frame = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "frame " << frame + 1);
        listener.clear();
        feed(client, blobFrame(++frame, step.alive, step.added));
        std::vector<int32_t> ids;
        for (const TuioEvent& event : listener.events())
            if (event.kind == "add blob") ids.push_back(event.id);
        EXPECT_EQ(ids, step.expectedIds);
    }
}

TEST_F(BlobFrames, BlobMissingFromAliveIsRemovedAndStaysListedDuringItsCallback) {
    feed(client, blobFrame(1, {1, 2}, {{1, 0.5f, 0.5f, 0, 0.1f, 0.1f, 0.01f}, {2, 0.2f, 0.2f, 0, 0.1f, 0.1f, 0.01f}}));
    listener.clear();
    TuioBlob* seen = nullptr;
    listener.onEvent = [&](const TuioEvent& event) {
        if (event.kind == "remove blob") seen = client.getTuioBlob(1);
    };
    feed(client, blobFrame(2, {2}));
    EXPECT_THAT(listener.lines(), ElementsAre("remove blob 1/0 0.5,0.5 state 4", "refresh"));
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(client.getTuioBlob(1), nullptr);
    EXPECT_EQ(client.getTuioBlobs().size(), 1u);
}

namespace {

// A listener written for objects and cursors only.
class ObjectsAndCursorsOnly : public TuioListener {
public:
    void addTuioObject(TuioObject*) override {}
    void updateTuioObject(TuioObject*) override {}
    void removeTuioObject(TuioObject*) override {}
    void addTuioCursor(TuioCursor*) override {}
    void updateTuioCursor(TuioCursor*) override {}
    void removeTuioCursor(TuioCursor*) override {}
    void refresh(TuioTime) override { ++refreshes; }
    int refreshes = 0;
};

}  // namespace

TEST(BlobListeners, ListenerWithoutBlobCallbacksOnlySeesTheRefreshes) {
    TuioClient client(0);
    ObjectsAndCursorsOnly listener;
    client.addTuioListener(&listener);
    feed(client, blobFrame(1, {1}, {{1, 0.5f, 0.5f, 0, 0.1f, 0.1f, 0.01f}}));
    feed(client, blobFrame(2, {1}, {{1, 0.6f, 0.5f, 0, 0.1f, 0.1f, 0.01f}}));
    feed(client, blobFrame(3, {}));
    EXPECT_EQ(listener.refreshes, 3);
    EXPECT_TRUE(client.getTuioBlobs().empty());
}
