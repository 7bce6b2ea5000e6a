#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/RecordingListener.h"
#include "support/TuioPacketBuilder.h"
#include "tuio/TuioClient.h"

using namespace TUIO;
using namespace tuiotest;
using testing::ElementsAre;

namespace {

void letTimePass() { std::this_thread::sleep_for(std::chrono::milliseconds(3)); }

class CursorFrames : public testing::Test {
protected:
    CursorFrames() {
        TuioTime::initSession();
        client.addTuioListener(&listener);
    }

    TuioClient client{0};
    RecordingListener listener;
};

// One cursor frame: the session ids on the surface, the touches that are
// new in it, and the cursor ids those touches are expected to get.
struct Step {
    std::vector<int32_t> alive;
    std::vector<CursorSet> touches;
    std::vector<int32_t> expectedIds;
};

}  // namespace

TEST(CursorIDs, AreHandedOutAndReusedByTheNearestFreeCursor) {
    struct Scenario {
        const char* name;
        std::vector<Step> steps;
    } scenarios[] = {
        {"first touch gets 0, a second one while it is down 1",
         {{{1}, {{1, 0.1f, 0.1f}}, {0}}, {{1, 2}, {{2, 0.5f, 0.5f}}, {1}}}},
        {"a lifted middle id is handed out again and the highest id stays",
         {{{1, 2, 3}, {{1, 0.1f, 0.1f}, {2, 0.5f, 0.5f}, {3, 0.9f, 0.9f}}, {0, 1, 2}},
          {{1, 3}, {}, {}},
          {{1, 3, 4}, {{4, 0.5f, 0.6f}}, {1}},
          {{1, 3, 4, 5}, {{5, 0.5f, 0.6f}}, {3}}}},
        {"the free cursor nearest to a new touch gives its id",
         {{{1, 2, 3}, {{1, 0.1f, 0.1f}, {2, 0.5f, 0.5f}, {3, 0.9f, 0.9f}}, {0, 1, 2}},
          {{3}, {}, {}},
          {{3, 4}, {{4, 0.45f, 0.5f}}, {1}},
          {{3, 4, 5}, {{5, 0.45f, 0.5f}}, {0}}}},
        {"equally near free cursors: the one freed first wins",
         {{{1, 2, 3}, {{1, 0.25f, 0.5f}, {2, 0.75f, 0.5f}, {3, 0.5f, 0.875f}}, {0, 1, 2}},
          {{3}, {}, {}},
          {{3, 4}, {{4, 0.5f, 0.5f}}, {0}}}},
        {"equally near free cursors freed the other way round",
         {{{1, 2, 3}, {{1, 0.25f, 0.5f}, {2, 0.75f, 0.5f}, {3, 0.5f, 0.875f}}, {0, 1, 2}},
          {{1, 3}, {}, {}},
          {{3}, {}, {}},
          {{3, 4}, {{4, 0.5f, 0.5f}}, {1}}}},
        {"lifting the highest id drops the free ids above the new highest",
         {{{1, 2, 3}, {{1, 0.1f, 0.1f}, {2, 0.5f, 0.5f}, {3, 0.9f, 0.9f}}, {0, 1, 2}},
          {{1, 3}, {}, {}},
          {{1}, {}, {}},
          {{1, 4}, {{4, 0.5f, 0.5f}}, {1}},
          {{1, 4, 5}, {{5, 0.5f, 0.5f}}, {2}}}},
        {"with every cursor lifted the numbering starts again at 0",
         {{{1, 2}, {{1, 0.1f, 0.1f}, {2, 0.5f, 0.5f}}, {0, 1}},
          {{}, {}, {}},
          {{3}, {{3, 0.5f, 0.5f}}, {0}},
          {{3, 4}, {{4, 0.1f, 0.1f}}, {1}}}},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        TuioClient client(0);
        RecordingListener listener;
        client.addTuioListener(&listener);
        int32_t frame = 0;
        for (const Step& step : scenario.steps) {
            SCOPED_TRACE(testing::Message() << "frame " << frame + 1);
            listener.clear();
            feed(client, cursorFrame(++frame, step.alive, step.touches));
            std::vector<int32_t> ids;
            for (const TuioEvent& event : listener.events())
                if (event.kind == "add cursor") ids.push_back(event.id);
            EXPECT_EQ(ids, step.expectedIds);
        }
    }
}

TEST_F(CursorFrames, StillCursorGetsNoUpdateOnlyRefresh) {
    feed(client, cursorFrame(1, {1}, {{1, 0.5f, 0.5f}}));
    feed(client, cursorFrame(2, {1}, {{1, 0.5f, 0.5f}}));
    EXPECT_THAT(listener.lines(), ElementsAre("add cursor 1/0 0.5,0.5 state 0", "refresh", "refresh"));
}

TEST_F(CursorFrames, CursorMovingWithZeroVelocitiesGetsThemFromItsPath) {
    feed(client, cursorFrame(1, {1}, {{1, 0.5f, 0.5f}}));
    letTimePass();
    feed(client, cursorFrame(2, {1}, {{1, 0.6f, 0.4f}}));

    std::vector<TuioEvent> events = listener.events();
    ASSERT_THAT(listener.lines(), ElementsAre("add cursor 1/0 0.5,0.5 state 0", "refresh",
                                              "update cursor 1/0 0.6,0.4 state 1", "refresh"));
    double seconds = (events[3].time - events[1].time).getTotalMilliseconds() / 1000.0;
    ASSERT_GT(seconds, 0);
    EXPECT_NEAR(events[2].xSpeed, 0.1 / seconds, 1e-3);
    EXPECT_NEAR(events[2].ySpeed, -0.1 / seconds, 1e-3);
    EXPECT_EQ(events[2].time, events[3].time);
}

TEST_F(CursorFrames, CursorMovingWithSentVelocitiesTakesThem) {
    feed(client, cursorFrame(1, {1}, {{1, 0.5f, 0.5f}}));
    feed(client, cursorFrame(2, {1}, {{1, 0.6f, 0.4f, 0.25f, -0.5f, -1.0f}}));
    ASSERT_THAT(listener.lines(), ElementsAre("add cursor 1/0 0.5,0.5 state 0", "refresh",
                                              "update cursor 1/0 0.6,0.4 state 2", "refresh"));
    const TuioEvent updated = listener.events()[2];
    EXPECT_EQ(updated.xSpeed, 0.25f);
    EXPECT_EQ(updated.ySpeed, -0.5f);
    EXPECT_EQ(updated.motionAccel, -1.0f);
}

TEST_F(CursorFrames, UpdateAndLiftInOneFrameReportBothAndKeepTheCursorListedDuringRemoval) {
    feed(client, cursorFrame(1, {1, 2}, {{1, 0.5f, 0.5f}, {2, 0.2f, 0.2f}}));
    listener.clear();
    TuioCursor* seen = nullptr;
    listener.onEvent = [&](const TuioEvent& event) {
        if (event.kind == "remove cursor") seen = client.getTuioCursor(1);
    };
    feed(client, cursorFrame(2, {2}, {{1, 0.7f, 0.5f, 1.0f, 1.0f}}));

    EXPECT_THAT(listener.lines(), ElementsAre("update cursor 1/0 0.7,0.5 state 3",
                                              "remove cursor 1/0 0.7,0.5 state 4", "refresh"));
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(client.getTuioCursor(1), nullptr);
    EXPECT_EQ(client.getTuioCursors().size(), 1u);
}

TEST_F(CursorFrames, SetForAnIdMissingFromAliveIsAddedThenRemovedAtTheNextCommit) {
    feed(client, cursorFrame(1, {}, {{9, 0.4f, 0.4f}}));
    feed(client, cursorFrame(2, {}));
    EXPECT_THAT(listener.lines(), ElementsAre("add cursor 9/0 0.4,0.4 state 0", "refresh",
                                              "remove cursor 9/0 0.4,0.4 state 4", "refresh"));
}

TEST_F(CursorFrames, SecondSetForTheSameNewIdReplacesTheFirstInsteadOfAddingTwice) {
    feed(client, TuioPacketBuilder()
                     .beginBundle()
                     .alive(cursorProfile, {5})
                     .set(CursorSet{5, 0.1f, 0.1f})
                     .set(CursorSet{5, 0.2f, 0.3f})
                     .fseq(cursorProfile, 1)
                     .endBundle()
                     .bytes());
    feed(client, cursorFrame(2, {5, 6}, {{6, 0.9f, 0.9f}}));
    EXPECT_THAT(listener.lines(), ElementsAre("add cursor 5/0 0.2,0.3 state 0", "refresh",
                                              "add cursor 6/1 0.9,0.9 state 0", "refresh"));
    EXPECT_EQ(client.getTuioCursors().size(), 2u);
}

TEST_F(CursorFrames, BothProfilesShareTheFrameNumber) {
    feed(client, objectFrame(5, {1}, {{1, 3, 0.1f, 0.1f, 0}}));
    feed(client, cursorFrame(5, {1}, {{1, 0.2f, 0.2f}}));
    feed(client, cursorFrame(4, {}));
    EXPECT_THAT(listener.lines(), ElementsAre("add object 1/3 0.1,0.1 state 0", "refresh",
                                              "add cursor 1/0 0.2,0.2 state 0", "refresh"));
    std::vector<TuioEvent> events = listener.events();
    EXPECT_EQ(events[1].time, events[3].time);
}
