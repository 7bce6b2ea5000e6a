#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "support/RecordingListener.h"
#include "support/TuioPacketBuilder.h"
#include "tuio/TuioClient.h"

using namespace TUIO;
using namespace tuiotest;
using testing::ElementsAre;

namespace {

// Lets the session clock move on, so that a renewed frame time differs.
void letTimePass() { std::this_thread::sleep_for(std::chrono::milliseconds(3)); }

// A client fed straight through ProcessPacket, with a listener logging every callback.
class ObjectFrames : public testing::Test {
protected:
    ObjectFrames() {
        TuioTime::initSession();
        client.addTuioListener(&listener);
    }

    TuioClient client{0};
    RecordingListener listener;
};

}  // namespace

TEST_F(ObjectFrames, NewObjectAppearsAtItsFseqWithTheFrameTimeAndNoMotion) {
    feed(client, TuioPacketBuilder()
                     .beginBundle()
                     .alive(objectProfile, {5})
                     .set(ObjectSet{5, 7, 0.5f, 0.25f, 1.5f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f})
                     .endBundle()
                     .bytes());
    EXPECT_TRUE(listener.lines().empty());
    EXPECT_TRUE(client.getTuioObjects().empty());

    feed(client, TuioPacketBuilder().fseq(objectProfile, 1).bytes());

    ASSERT_THAT(listener.lines(), ElementsAre("add object 5/7 0.5,0.25 state 0", "refresh"));
    std::vector<TuioEvent> events = listener.events();
    const TuioEvent& added = events[0];
    EXPECT_EQ(added.time, events[1].time);
    EXPECT_EQ(added.startTime, events[1].time);
    EXPECT_EQ(added.angle, 1.5f);
    for (float motion : {added.xSpeed, added.ySpeed, added.motionAccel, added.rotationSpeed, added.rotationAccel})
        EXPECT_EQ(motion, 0);
    ASSERT_NE(client.getTuioObject(5), nullptr);
    EXPECT_EQ(client.getTuioObject(5)->getSymbolID(), 7);
}

TEST_F(ObjectFrames, ChangedValuesUpdateOnceAndRepeatedValuesOnlyRefresh) {
    feed(client, objectFrame(1, {5}, {{5, 7, 0.5f, 0.5f, 0}}));
    letTimePass();
    ObjectSet moved{5, 7, 0.6f, 0.5f, 0.25f, 1.0f, 0.5f, 0.1f, 2.0f, 0};
    feed(client, objectFrame(2, {5}, {moved}));
    feed(client, objectFrame(3, {5}, {moved}));

    EXPECT_THAT(listener.lines(), ElementsAre("add object 5/7 0.5,0.5 state 0", "refresh",
                                              "update object 5/7 0.6,0.5 state 1", "refresh", "refresh"));
    const TuioEvent updated = listener.events()[2];
    EXPECT_EQ(updated.angle, 0.25f);
    EXPECT_EQ(updated.rotationSpeed, 0.1f);
    EXPECT_EQ(updated.motionAccel, 2.0f);
}

TEST(ObjectFrameAcceptance, FollowsTheSequenceNumbers) {
    struct Case {
        const char* name;
        int32_t first, second;
        bool accepted, renewsFrameTime;
    } cases[] = {
        {"next frame", 10, 11, true, true},
        {"far ahead", 10, 5000, true, true},
        {"same frame again", 10, 10, true, false},
        {"late by one", 10, 9, false, false},
        {"late by 100", 150, 50, false, false},
        {"back by 101: a restarted sender", 151, 50, true, false},
        {"unsequenced -1 soon after", 10, -1, true, false},
        {"unsequenced 0 soon after", 10, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TuioTime::initSession();
        TuioClient client(0);
        RecordingListener listener;
        client.addTuioListener(&listener);
        feed(client, objectFrame(c.first, {1}, {{1, 1, 0.1f, 0.1f, 0}}));
        letTimePass();
        feed(client, objectFrame(c.second, {1, 2}, {{2, 2, 0.2f, 0.2f, 0}}));

        if (!c.accepted) {
            // Dropped without any callback, and its pending entry with it.
            feed(client, objectFrame(c.first, {1, 2}));
            EXPECT_THAT(listener.lines(), ElementsAre("add object 1/1 0.1,0.1 state 0", "refresh", "refresh"));
            continue;
        }
        ASSERT_THAT(listener.lines(), ElementsAre("add object 1/1 0.1,0.1 state 0", "refresh",
                                                  "add object 2/2 0.2,0.2 state 0", "refresh"));
        std::vector<TuioEvent> events = listener.events();
        EXPECT_EQ(events[3].time != events[1].time, c.renewsFrameTime);
        EXPECT_EQ(events[2].time, events[3].time);
    }
}

TEST_F(ObjectFrames, UnsequencedFramesKeepTheFrameNumber) {
    feed(client, objectFrame(10, {1}, {{1, 1, 0.1f, 0.1f, 0}}));
    feed(client, objectFrame(-1, {1}));
    listener.clear();
    feed(client, objectFrame(9, {}));
    EXPECT_TRUE(listener.lines().empty());
}

TEST_F(ObjectFrames, UnsequencedFramesRenewTheFrameTimeOnlyAfter100Milliseconds) {
    feed(client, objectFrame(-1, {}));
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    feed(client, objectFrame(-1, {}));
    feed(client, objectFrame(-1, {}));

    std::vector<TuioEvent> events = listener.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].time, TuioTime());
    EXPECT_GE(events[1].time.getTotalMilliseconds(), 120);
    EXPECT_EQ(events[2].time, events[1].time);
}

TEST_F(ObjectFrames, UpdateAndRemovalOfOneObjectInOneFrameReportBothInThatOrder) {
    feed(client, objectFrame(1, {5}, {{5, 7, 0.5f, 0.5f, 0}}));
    listener.clear();
    letTimePass();
    feed(client, objectFrame(2, {}, {{5, 7, 0.7f, 0.5f, 0, 1.0f, 1.0f}}));

    EXPECT_THAT(listener.lines(), ElementsAre("update object 5/7 0.7,0.5 state 3",
                                              "remove object 5/7 0.7,0.5 state 4", "refresh"));
    std::vector<TuioEvent> events = listener.events();
    EXPECT_EQ(events[1].time, events[2].time);
    EXPECT_TRUE(client.getTuioObjects().empty());
}

TEST_F(ObjectFrames, RemovedObjectStaysListedUntilItsCallbacksHaveReturned) {
    feed(client, objectFrame(1, {4, 5}, {{4, 1, 0.2f, 0.2f, 0}, {5, 7, 0.5f, 0.5f, 0}}));
    TuioObject* seen = nullptr;
    std::size_t listedDuringCallback = 0;
    listener.onEvent = [&](const TuioEvent& event) {
        if (event.kind != "remove object") return;
        seen = client.getTuioObject(5);
        listedDuringCallback = client.getTuioObjects().size();
    };
    feed(client, objectFrame(2, {4}));

    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(listedDuringCallback, 2u);
    EXPECT_EQ(client.getTuioObject(5), nullptr);
    EXPECT_EQ(client.getTuioObjects().size(), 1u);
}

TEST_F(ObjectFrames, EmptyAliveRemovesEveryObjectInListOrder) {
    feed(client, objectFrame(1, {5, 3}, {{5, 7, 0.5f, 0.5f, 0}, {3, 2, 0.3f, 0.3f, 0}}));
    listener.clear();
    feed(client, objectFrame(2, {}));
    EXPECT_THAT(listener.lines(), ElementsAre("remove object 5/7 0.5,0.5 state 4", "remove object 3/2 0.3,0.3 state 4",
                                              "refresh"));
    EXPECT_TRUE(client.getTuioObjects().empty());
}

TEST_F(ObjectFrames, SetForAnIdMissingFromAliveIsAddedThenRemovedAtTheNextCommit) {
    feed(client, objectFrame(1, {}, {{9, 4, 0.4f, 0.4f, 0}}));
    feed(client, objectFrame(2, {}));
    EXPECT_THAT(listener.lines(), ElementsAre("add object 9/4 0.4,0.4 state 0", "refresh",
                                              "remove object 9/4 0.4,0.4 state 4", "refresh"));
}

TEST_F(ObjectFrames, AliveWithABadIdKeepsTheIdsReadBeforeIt) {
    feed(client, objectFrame(1, {1, 2, 3, 4},
                             {{1, 1, 0.1f, 0.1f, 0}, {2, 2, 0.2f, 0.2f, 0}, {3, 3, 0.3f, 0.3f, 0}, {4, 4, 0.4f, 0.4f, 0}}));
    listener.clear();
    TuioPacketBuilder badAlive;
    badAlive.stream() << osc::BeginMessage(objectProfile) << "alive" << osc::int32(1) << osc::int32(2) << 3.0f
                      << osc::int32(4) << osc::EndMessage;

    testing::internal::CaptureStderr();
    feed(client, badAlive.bytes());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error parsing TUIO message: /tuio/2Dobj - wrong argument type\n");
    feed(client, TuioPacketBuilder().fseq(objectProfile, 2).bytes());

    EXPECT_THAT(listener.lines(), ElementsAre("remove object 3/3 0.3,0.3 state 4", "remove object 4/4 0.4,0.4 state 4",
                                              "refresh"));
}

TEST_F(ObjectFrames, SecondSetForTheSameNewIdReplacesTheFirstInsteadOfAddingTwice) {
    feed(client, TuioPacketBuilder()
                     .beginBundle()
                     .alive(objectProfile, {5})
                     .set(ObjectSet{5, 7, 0.1f, 0.1f, 0})
                     .set(ObjectSet{5, 7, 0.2f, 0.3f, 0})
                     .fseq(objectProfile, 1)
                     .endBundle()
                     .bytes());
    EXPECT_THAT(listener.lines(), ElementsAre("add object 5/7 0.2,0.3 state 0", "refresh"));
    EXPECT_EQ(client.getTuioObjects().size(), 1u);

    listener.clear();
    letTimePass();
    feed(client, objectFrame(2, {}, {{5, 7, 0.4f, 0.3f, 0, 1.0f, 1.0f}}));
    EXPECT_THAT(listener.lines(), ElementsAre("update object 5/7 0.4,0.3 state 3",
                                              "remove object 5/7 0.4,0.3 state 4", "refresh"));
    EXPECT_TRUE(client.getTuioObjects().empty());
}

TEST_F(ObjectFrames, SymbolIdOfATrackedObjectNeverChanges) {
    feed(client, objectFrame(1, {5}, {{5, 7, 0.5f, 0.5f, 0}}));
    letTimePass();
    feed(client, objectFrame(2, {5}, {{5, 9, 0.6f, 0.5f, 0, 1.0f, 1.0f}}));
    feed(client, objectFrame(3, {5}, {{5, 11, 0.6f, 0.5f, 0, 1.0f, 1.0f}}));
    EXPECT_THAT(listener.lines(), ElementsAre("add object 5/7 0.5,0.5 state 0", "refresh",
                                              "update object 5/7 0.6,0.5 state 3", "refresh", "refresh"));
}

TEST(ObjectMotion, IsTakenFromTheSenderUnlessAMovedAxisHasNoSpeed) {
    struct Case {
        const char* name;
        ObjectSet next;
        bool derived;
    } cases[] = {
        {"moves on both axes with both speeds sent", {5, 7, 0.6f, 0.7f, 0, 0.25f, 0.5f}, false},
        {"moves on x only, with an x speed", {5, 7, 0.6f, 0.5f, 0, 0.25f, 0}, false},
        {"moves with all speeds 0", {5, 7, 0.6f, 0.7f, 0}, true},
        {"moves on y without a y speed", {5, 7, 0.6f, 0.7f, 0, 0.25f, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TuioTime::initSession();
        TuioClient client(0);
        RecordingListener listener;
        client.addTuioListener(&listener);
        feed(client, objectFrame(1, {5}, {{5, 7, 0.5f, 0.5f, 0}}));
        letTimePass();
        feed(client, objectFrame(2, {5}, {c.next}));

        std::vector<TuioEvent> events = listener.events();
        ASSERT_EQ(events.size(), 4u);
        const TuioEvent& updated = events[2];
        ASSERT_EQ(updated.kind, "update object");
        if (c.derived) {
            double seconds = (events[3].time - events[1].time).getTotalMilliseconds() / 1000.0;
            ASSERT_GT(seconds, 0);
            EXPECT_NEAR(updated.xSpeed, (c.next.x - 0.5f) / seconds, 1e-3);
            EXPECT_NEAR(updated.ySpeed, (c.next.y - 0.5f) / seconds, 1e-3);
        } else {
            EXPECT_EQ(updated.xSpeed, c.next.xSpeed);
            EXPECT_EQ(updated.ySpeed, c.next.ySpeed);
        }
    }
}

TEST(ObjectListeners, AreCalledPerEventInRegistrationOrder) {
    struct Case {
        const char* name;
        std::function<void(TuioClient&, TuioListener& a, TuioListener& b)> registerListeners;
        std::vector<std::string> calls;
    } cases[] = {
        {"a then b",
         [](TuioClient& client, TuioListener& a, TuioListener& b) {
             client.addTuioListener(&a);
             client.addTuioListener(&b);
         },
         {"a add", "b add", "a refresh", "b refresh"}},
        {"a twice, then b",
         [](TuioClient& client, TuioListener& a, TuioListener& b) {
             client.addTuioListener(&a);
             client.addTuioListener(&a);
             client.addTuioListener(&b);
         },
         {"a add", "a add", "b add", "a refresh", "a refresh", "b refresh"}},
        {"a, b, a, then a removed",
         [](TuioClient& client, TuioListener& a, TuioListener& b) {
             client.addTuioListener(&a);
             client.addTuioListener(&b);
             client.addTuioListener(&a);
             client.removeTuioListener(&a);
         },
         {"b add", "b refresh"}},
        {"a, and b removed without being added",
         [](TuioClient& client, TuioListener& a, TuioListener& b) {
             client.addTuioListener(&a);
             client.removeTuioListener(&b);
         },
         {"a add", "a refresh"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TuioClient client(0);
        RecordingListener a, b;
        std::vector<std::string> calls;
        a.onEvent = [&](const TuioEvent& event) { calls.push_back("a " + event.kind.substr(0, event.kind.find(' '))); };
        b.onEvent = [&](const TuioEvent& event) { calls.push_back("b " + event.kind.substr(0, event.kind.find(' '))); };
        c.registerListeners(client, a, b);
        feed(client, objectFrame(1, {5}, {{5, 7, 0.5f, 0.5f, 0}}));
        EXPECT_EQ(calls, c.calls);
    }
}
