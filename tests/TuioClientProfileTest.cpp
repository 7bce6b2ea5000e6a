// What the client does alike for every profile: frames from alive, set and
// fseq, frame acceptance, motion and the listeners; and, for the profiles
// whose ids the client hands out, the numbering. Each test runs once per
// profile; what differs between them is in TuioClient{Object,Cursor,Blob}Test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/ClientFrames.h"
#include "support/TuioPacketBuilder.h"
#include "tuio/TuioClient.h"

using namespace TUIO;
using namespace tuiotest;
using testing::ElementsAre;

namespace {

// Each profile as a test sees it: its set message's values in message
// order (the shape, then the motion, which begins with the speeds along x
// and y; accelIndex is the motion's acceleration), how a frame of it is
// written and how the client lists it.
struct Objects {
    using Set = ObjectSet;
    static constexpr const char* address = "/tuio/2Dobj";
    static constexpr const char* name = "2Dobj";
    // Must be the word the listener puts into its event kinds: lines() searches for it between two
    // spaces, and the tests compare kinds with "add ", "update " or "remove " followed by it.
    static constexpr const char* noun = "object";
    // The counts and accelIndex index the vector handed to set(), which leaves out the session and
    // symbol ids. As the motion follows the shape directly, shapeCount is also the index of the x
    // speed and shapeCount + 1 that of the y speed: 3 and 4 here.
    static constexpr std::size_t shapeCount = 3;  // x y angle
    static constexpr std::size_t valueCount = 8;  // then X Y A m r
    static constexpr std::size_t accelIndex = 6;  // m

    // The symbol id follows from the session id: an object keeps its own.
    static Set set(int32_t sessionId, std::vector<float> v) {
        // The resize fills missing values with 0, so a caller may pass just {x, y} and the reads
        // up to v[7] below stay in bounds.
        v.resize(valueCount);
        return {sessionId, sessionId + 100, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
    }
    // Has to give the values in the order set() takes them, because tests compare this vector with
    // the one they sent. Two fields swapped in one of the two functions would fail those
    // comparisons.
    static std::vector<float> valuesOf(const TuioEvent& e) {
        return {e.x, e.y, e.angle, e.xSpeed, e.ySpeed, e.rotationSpeed, e.motionAccel, e.rotationAccel};
    }
    static std::vector<char> frame(int32_t fseq, const std::vector<int32_t>& alive, const std::vector<Set>& sets = {}) {
        return objectFrame(fseq, alive, sets);
    }
    // Returning the common base pointer lets a typed test check for nullptr or call getX() without
    // knowing the profile's own class.
    static TuioContainer* find(TuioClient& client, int32_t sessionId) { return client.getTuioObject(sessionId); }
    static std::size_t tracked(TuioClient& client) { return client.getTuioObjects().size(); }
};

// Cursors have no angle, so there is no rotation speed or rotation acceleration either: after the
// two speeds at 2 and 3 comes the motion acceleration at 4, the last value.
struct Cursors {
    using Set = CursorSet;
    static constexpr const char* address = "/tuio/2Dcur";
    static constexpr const char* name = "2Dcur";
    static constexpr const char* noun = "cursor";
    static constexpr std::size_t shapeCount = 2;  // x y
    static constexpr std::size_t valueCount = 5;  // then X Y m
    static constexpr std::size_t accelIndex = 4;

    static Set set(int32_t sessionId, std::vector<float> v) {
        v.resize(valueCount);
        return {sessionId, v[0], v[1], v[2], v[3], v[4]};
    }
    static std::vector<float> valuesOf(const TuioEvent& e) { return {e.x, e.y, e.xSpeed, e.ySpeed, e.motionAccel}; }
    static std::vector<char> frame(int32_t fseq, const std::vector<int32_t>& alive, const std::vector<Set>& sets = {}) {
        return cursorFrame(fseq, alive, sets);
    }
    static TuioContainer* find(TuioClient& client, int32_t sessionId) { return client.getTuioCursor(sessionId); }
    static std::size_t tracked(TuioClient& client) { return client.getTuioCursors().size(); }
};

// The shape is longer than an object's, which moves the speeds to 6 and 7, the rotation speed to 8
// and the two accelerations to 9 and 10. Tests written with shapeCount and accelIndex follow
// along; a fixed index into the motion would not.
struct Blobs {
    using Set = BlobSet;
    static constexpr const char* address = "/tuio/2Dblb";
    static constexpr const char* name = "2Dblb";
    static constexpr const char* noun = "blob";
    static constexpr std::size_t shapeCount = 6;   // x y angle width height area
    static constexpr std::size_t valueCount = 11;  // then X Y A m r
    static constexpr std::size_t accelIndex = 9;

    static Set set(int32_t sessionId, std::vector<float> v) {
        v.resize(valueCount);
        return {sessionId, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]};
    }
    static std::vector<float> valuesOf(const TuioEvent& e) {
        return {e.x,      e.y,      e.angle,         e.width,       e.height,       e.area,
                e.xSpeed, e.ySpeed, e.rotationSpeed, e.motionAccel, e.rotationAccel};
    }
    static std::vector<char> frame(int32_t fseq, const std::vector<int32_t>& alive, const std::vector<Set>& sets = {}) {
        return blobFrame(fseq, alive, sets);
    }
    static TuioContainer* find(TuioClient& client, int32_t sessionId) { return client.getTuioBlob(sessionId); }
    static std::size_t tracked(TuioClient& client) { return client.getTuioBlobs().size(); }
};

// In a typed test the fixture is a dependent base class, so its members are reached through this->
// and its types through TestFixture. That is why the profile is passed on under the alias P.
template <class Profile>
class ProfileFrames : public ClientFrames {
protected:
    using P = Profile;

    // The entity of that session id at (x, y), every other value 0.
    static typename P::Set at(int32_t sessionId, float x, float y) { return P::set(sessionId, {x, y}); }
    static std::vector<char> frame(int32_t fseq, const std::vector<int32_t>& alive,
                                   const std::vector<typename P::Set>& sets = {}) {
        return P::frame(fseq, alive, sets);
    }

    // The listener's lines without the profile's noun and the entity's
    // number: "add 5 0.5,0.25 state 0", "refresh". A callback of another
    // profile keeps its noun, so that it shows.
    std::vector<std::string> lines() const {
        std::vector<std::string> lines;
        for (const TuioEvent& event : listener.events()) {
            std::string line = event.line();
            std::string ofProfile = std::string(" ") + P::noun + " ";
            std::size_t at = line.find(ofProfile);
            // With the object line "add object 5/105 0.125,0.25 state 0", at is the space before
            // the noun and the search from the slash finds the space after 105. What stays is
            // "add", the session id and the rest: "add 5 0.125,0.25 state 0". A refresh has no
            // noun and passes unchanged.
            if (at != std::string::npos) {
                std::size_t slash = line.find('/', at);
                line = line.substr(0, at) + " " + std::to_string(event.sessionId) + line.substr(line.find(' ', slash));
            }
            lines.push_back(line);
        }
        return lines;
    }
};

using AllProfiles = testing::Types<Objects, Cursors, Blobs>;
// Has to come before the first TYPED_TEST of the suite, since those tests are instantiated from
// this type list. A profile added to the list needs the full set of constants and static functions
// the three structs share.
TYPED_TEST_SUITE(ProfileFrames, AllProfiles);

}  // namespace

TYPED_TEST(ProfileFrames, NewEntityAppearsAtItsFseqAtRestWithItsShapeAndTheFrameTime) {
    using P = typename TestFixture::P;
    std::vector<float> sent;
    // The values are multiples of 0.125, which a float holds exactly, so they can be compared with
    // == later. They also all differ, from 0.125 for x up to 1.375 for a blob's last value, so
    // that two mixed-up fields show.
    for (std::size_t i = 0; i < P::valueCount; ++i) sent.push_back(0.125f * float(i + 1));
    // This bundle has alive and set but no fseq, so nothing may be reported or listed yet. The
    // fseq follows in a packet of its own, which means the pending entity has to outlast the
    // packet that brought it.
    feed(this->client,
         TuioPacketBuilder().beginBundle().alive(P::address, {5}).set(P::set(5, sent)).endBundle().bytes());
    EXPECT_TRUE(this->listener.lines().empty());
    EXPECT_EQ(P::tracked(this->client), 0u);

    feed(this->client, TuioPacketBuilder().fseq(P::address, 1).bytes());

    ASSERT_THAT(this->lines(), ElementsAre("add 5 0.125,0.25 state 0", "refresh"));
    std::vector<TuioEvent> events = this->listener.events();
    // Keeps the shape and pads the motion with zeros: for an object {0.125, 0.25, 0.375, 0, 0, 0,
    // 0, 0}, although nonzero speeds and accelerations were sent.
    std::vector<float> atRest(sent.begin(), sent.begin() + P::shapeCount);
    atRest.resize(P::valueCount);
    EXPECT_EQ(P::valuesOf(events[0]), atRest) << "the shape as sent, no motion";
    EXPECT_EQ(events[0].time, events[1].time);
    EXPECT_EQ(events[0].startTime, events[1].time);
    EXPECT_EQ(events[0].sourceId, 0);
    EXPECT_EQ(events[1].profile, P::name);
    EXPECT_EQ(events[1].sourceId, 0);

    TuioContainer* found = P::find(this->client, 5);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getX(), 0.125f);
    EXPECT_EQ(P::tracked(this->client), 1u);
    // Found by the lookups of its own profile only.
    int others = (this->client.getTuioObject(5) != nullptr) + (this->client.getTuioCursor(5) != nullptr) +
                 (this->client.getTuioBlob(5) != nullptr);
    // Each comparison adds 1 when a lookup finds the id. Together with the successful P::find
    // above, a sum of 1 means that the other two profiles do not know session 5.
    EXPECT_EQ(others, 1);
}

TYPED_TEST(ProfileFrames, ChangedValuesUpdateOnceAndRepeatedValuesOnlyRefresh) {
    using P = typename TestFixture::P;
    feed(this->client, this->frame(1, {5}, {this->at(5, 0.5f, 0.5f)}));
    feed(this->client, this->frame(2, {5}, {this->at(5, 0.5f, 0.5f)}));
    this->letTimePass();
    // Both axes move and both have a nonzero speed, x 0.25 and y 0.5, so the client takes the
    // motion as sent and the update can be compared with moved exactly. The positive acceleration
    // of 0.25 leads to state 1.
    std::vector<float> moved(P::valueCount, 0.25f);
    moved[0] = 0.6f;
    moved[P::shapeCount + 1] = 0.5f;
    feed(this->client, this->frame(3, {5}, {P::set(5, moved)}));
    feed(this->client, this->frame(4, {5}, {P::set(5, moved)}));

    EXPECT_THAT(this->lines(), ElementsAre("add 5 0.5,0.5 state 0", "refresh", "refresh", "update 5 0.6,0.25 state 1",
                                           "refresh", "refresh"));
    // Index 3 is the update: the add and two refreshes of the first two frames come before it.
    EXPECT_EQ(P::valuesOf(this->listener.events()[3]), moved);
}

// A set whose values differ from the tracked entity's in one place only, on
// any axis of the shape or the motion, is an update.
TYPED_TEST(ProfileFrames, EachValueAloneChangesTheEntity) {
    using P = typename TestFixture::P;
    std::vector<float> first(P::valueCount, 0.5f);
    for (std::size_t index = 0; index < P::valueCount; ++index) {
        SCOPED_TRACE(testing::Message() << "value " << index);
        // A new client and listener for each index keep the rounds apart, so the event positions
        // checked below are the same in each of them.
        TuioClient client(0);
        RecordingListener listener;
        client.addTuioListener(&listener);
        feed(client, this->frame(1, {5}, {P::set(5, first)}));
        // An added entity is at rest: sending the motion again is its first update.
        feed(client, this->frame(2, {5}, {P::set(5, first)}));
        std::vector<float> changed = first;
        changed[index] = 0.75f;
        feed(client, this->frame(3, {5}, {P::set(5, changed)}));
        feed(client, this->frame(4, {5}, {P::set(5, changed)}));

        std::vector<TuioEvent> events = listener.events();
        // The seven events are add and refresh, update and refresh for the motion sent again,
        // update and refresh for the single changed value, and a refresh for the repeated frame.
        // Index 4 is therefore the update under test, and index 6 shows that the repetition
        // brought no further one.
        ASSERT_EQ(events.size(), 7u);
        EXPECT_EQ(events[4].kind, std::string("update ") + P::noun);
        EXPECT_EQ(P::valuesOf(events[4]), changed);
        EXPECT_EQ(events[6].kind, "refresh");
    }
}

// A higher number is accepted and renews the frame time. The same number is accepted but keeps the
// time. A lower one is dropped up to a distance of 100 (150 then 50) and accepted from 101 on (151
// then 50), as from a sender that has started over, again without renewing the time. The numbers
// -1 and 0 are outside this order and are accepted.
TYPED_TEST(ProfileFrames, FrameAcceptanceFollowsTheSequenceNumbers) {
    using P = typename TestFixture::P;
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
        feed(client, this->frame(c.first, {1}, {this->at(1, 0.1f, 0.1f)}));
        // Without a pause, a renewed frame time could equal the old one, and the comparison of the
        // two refresh times below would say nothing.
        this->letTimePass();
        // Entity 1 is alive but has no set, so it causes no event. An accepted frame therefore
        // adds exactly two events to the first two: the add of entity 2 and a refresh.
        feed(client, this->frame(c.second, {1, 2}, {this->at(2, 0.2f, 0.2f)}));

        std::vector<TuioEvent> events = listener.events();
        if (!c.accepted) {
            // Dropped without any callback, and its pending entry with it.
            feed(client, this->frame(c.first, {1, 2}));
            events = listener.events();
            ASSERT_EQ(events.size(), 3u);
            EXPECT_EQ(events[2].kind, "refresh");
            EXPECT_EQ(P::tracked(client), 1u);
            continue;
        }
        ASSERT_EQ(events.size(), 4u);
        EXPECT_EQ(events[2].kind, std::string("add ") + P::noun);
        EXPECT_EQ(events[2].sessionId, 2);
        EXPECT_EQ(events[3].time != events[1].time, c.renewsFrameTime);
        EXPECT_EQ(events[2].time, events[3].time);
    }
}

// Frame 9 is late against 10 and must be dropped. If the -1 in between had replaced the stored
// number, 9 would count as newer, and its empty alive list would remove entity 1 and report that.
TYPED_TEST(ProfileFrames, UnsequencedFramesKeepTheFrameNumber) {
    feed(this->client, this->frame(10, {1}, {this->at(1, 0.1f, 0.1f)}));
    feed(this->client, this->frame(-1, {1}));
    this->listener.clear();
    feed(this->client, this->frame(9, {}));
    EXPECT_TRUE(this->listener.lines().empty());
}

// The pause of 120 ms exceeds the limit, so the second frame gets a new time, while the third
// follows at once and shares it. The time is checked with >= because a sleep may last longer than
// asked for.
TYPED_TEST(ProfileFrames, UnsequencedFramesRenewTheFrameTimeOnlyAfter100Milliseconds) {
    feed(this->client, this->frame(-1, {}));
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    feed(this->client, this->frame(-1, {}));
    feed(this->client, this->frame(-1, {}));

    std::vector<TuioEvent> events = this->listener.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].time, TuioTime());
    EXPECT_GE(events[1].time.getTotalMilliseconds(), 120);
    EXPECT_EQ(events[2].time, events[1].time);
}

TYPED_TEST(ProfileFrames, UpdateAndRemovalInOneFrameReportBothInThatOrder) {
    using P = typename TestFixture::P;
    feed(this->client, this->frame(1, {5, 6}, {this->at(5, 0.5f, 0.5f), this->at(6, 0.2f, 0.2f)}));
    this->listener.clear();
    this->letTimePass();
    std::vector<float> moved = {0.7f, 0.5f};
    moved.resize(P::valueCount);
    // Sets both speeds to 1 and leaves the acceleration at 0, which gives state 3. As x, the axis
    // that moves, has a speed, nothing is derived from the elapsed time.
    moved[P::shapeCount] = moved[P::shapeCount + 1] = 1.0f;
    // The set is for entity 5, but alive names just 6. The values are applied before the removal,
    // which is why the remove line already shows x at 0.7 instead of 0.5.
    feed(this->client, this->frame(2, {6}, {P::set(5, moved)}));

    EXPECT_THAT(this->lines(), ElementsAre("update 5 0.7,0.5 state 3", "remove 5 0.7,0.5 state 4", "refresh"));
    std::vector<TuioEvent> events = this->listener.events();
    EXPECT_EQ(events[1].time, events[2].time);
    EXPECT_EQ(P::find(this->client, 5), nullptr);
    EXPECT_EQ(P::tracked(this->client), 1u);
}

TYPED_TEST(ProfileFrames, RemovedEntityStaysListedUntilItsCallbacksHaveReturned) {
    using P = typename TestFixture::P;
    feed(this->client, this->frame(1, {4, 5}, {this->at(4, 0.2f, 0.2f), this->at(5, 0.5f, 0.5f)}));
    TuioContainer* seen = nullptr;
    std::size_t listedDuringCallback = 0;
    // The lambda captures the locals by reference and runs inside the feed below, so they have to
    // be declared before it and outlive it. seen is later compared with nullptr and never
    // dereferenced, because the client has dropped the entity from its list by then.
    this->listener.onEvent = [&](const TuioEvent& event) {
        if (event.kind != std::string("remove ") + P::noun) return;
        seen = P::find(this->client, 5);
        listedDuringCallback = P::tracked(this->client);
    };
    feed(this->client, this->frame(2, {4}));

    ASSERT_NE(seen, nullptr);
    // Entities 4 and 5 both still count during the callback; after the feed has returned, one is
    // left.
    EXPECT_EQ(listedDuringCallback, 2u);
    EXPECT_EQ(P::find(this->client, 5), nullptr);
    EXPECT_EQ(P::tracked(this->client), 1u);
}

TYPED_TEST(ProfileFrames, EmptyAliveRemovesEveryEntityInListOrder) {
    using P = typename TestFixture::P;
    // The ids are sent as 5, then 3, so that removal in list order can be told apart from removal
    // in ascending order of the ids.
    feed(this->client, this->frame(1, {5, 3}, {this->at(5, 0.5f, 0.5f), this->at(3, 0.3f, 0.3f)}));
    this->listener.clear();
    feed(this->client, this->frame(2, {}));
    EXPECT_THAT(this->lines(), ElementsAre("remove 5 0.5,0.5 state 4", "remove 3 0.3,0.3 state 4", "refresh"));
    EXPECT_EQ(P::tracked(this->client), 0u);
}

// The missing id does not keep entity 9 from being added when frame 1 is committed, and that same
// commit does not remove it again. An entity tracked before the frame is treated differently: it
// goes in the very frame whose alive list lacks it, as the test of update and removal in one frame
// shows.
TYPED_TEST(ProfileFrames, SetForAnIdMissingFromAliveIsAddedThenRemovedAtTheNextCommit) {
    feed(this->client, this->frame(1, {}, {this->at(9, 0.4f, 0.4f)}));
    feed(this->client, this->frame(2, {}));
    EXPECT_THAT(this->lines(),
                ElementsAre("add 9 0.4,0.4 state 0", "refresh", "remove 9 0.4,0.4 state 4", "refresh"));
}

TYPED_TEST(ProfileFrames, AliveWithABadIdKeepsTheIdsReadBeforeIt) {
    using P = typename TestFixture::P;
    feed(this->client, this->frame(1, {1, 2, 3, 4},
                                   {this->at(1, 0.1f, 0.1f), this->at(2, 0.2f, 0.2f), this->at(3, 0.3f, 0.3f),
                                    this->at(4, 0.4f, 0.4f)}));
    this->listener.clear();
    TuioPacketBuilder badAlive;
    // Written straight to the stream because a float has to stand among the ids. Reading stops at
    // 3.0f: ids 1 and 2 are kept, while the 4 behind it is lost although it is a proper int32.
    badAlive.stream() << osc::BeginMessage(P::address) << "alive" << osc::int32(1) << osc::int32(2) << 3.0f
                      << osc::int32(4) << osc::EndMessage;

    testing::internal::CaptureStderr();
    feed(this->client, badAlive.bytes());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("error parsing TUIO message: ") + P::address + " - wrong argument type\n");
    // Commits the shortened list. The faulty message is not ignored as a whole, so entities 3 and
    // 4 are removed, even though 4 was named in it.
    feed(this->client, TuioPacketBuilder().fseq(P::address, 2).bytes());

    EXPECT_THAT(this->lines(), ElementsAre("remove 3 0.3,0.3 state 4", "remove 4 0.4,0.4 state 4", "refresh"));
}

// The later set wins: the one add shows 0.2,0.3 and not 0.1,0.1. The second frame then checks that
// no twin is tracked, since a second entity with session id 5 would bring a remove line of its
// own.
TYPED_TEST(ProfileFrames, SecondSetForTheSameNewIdReplacesTheFirstInsteadOfAddingTwice) {
    using P = typename TestFixture::P;
    feed(this->client, TuioPacketBuilder()
                           .beginBundle()
                           .alive(P::address, {5})
                           .set(this->at(5, 0.1f, 0.1f))
                           .set(this->at(5, 0.2f, 0.3f))
                           .fseq(P::address, 1)
                           .endBundle()
                           .bytes());
    EXPECT_THAT(this->lines(), ElementsAre("add 5 0.2,0.3 state 0", "refresh"));
    EXPECT_EQ(P::tracked(this->client), 1u);

    this->listener.clear();
    this->letTimePass();
    std::vector<float> moved = {0.4f, 0.3f};
    moved.resize(P::valueCount);
    moved[P::shapeCount] = moved[P::shapeCount + 1] = 1.0f;
    feed(this->client, this->frame(2, {}, {P::set(5, moved)}));
    EXPECT_THAT(this->lines(), ElementsAre("update 5 0.4,0.3 state 3", "remove 5 0.4,0.3 state 4", "refresh"));
    EXPECT_EQ(P::tracked(this->client), 0u);
}

// The sent motion is dropped as a whole when some axis moved while its speed is 0. In the last
// case y moves without a speed, so x is derived too and its sent 0.25 is ignored. In the second
// case y has no speed either, but it did not move, and the sent motion stands.
TYPED_TEST(ProfileFrames, MotionIsTakenFromTheSenderUnlessAMovedAxisHasNoSpeed) {
    using P = typename TestFixture::P;
    struct Case {
        const char* name;
        float x, y, xSpeed, ySpeed;
        bool derived;
    } cases[] = {
        {"moves on both axes with both speeds sent", 0.6f, 0.7f, 0.25f, 0.5f, false},
        {"moves on x only, with an x speed", 0.6f, 0.5f, 0.25f, 0, false},
        {"moves with all speeds 0", 0.6f, 0.7f, 0, 0, true},
        {"moves on y without a y speed", 0.6f, 0.7f, 0.25f, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TuioTime::initSession();
        TuioClient client(0);
        RecordingListener listener;
        client.addTuioListener(&listener);
        feed(client, this->frame(1, {5}, {this->at(5, 0.5f, 0.5f)}));
        // Derived speeds are distance over elapsed time, so the two frames need different times.
        this->letTimePass();
        std::vector<float> next = {c.x, c.y};
        next.resize(P::valueCount);
        next[P::shapeCount] = c.xSpeed;
        next[P::shapeCount + 1] = c.ySpeed;
        // A negative acceleration makes a sent motion report Decelerating. In the derived cases it
        // stays 0, and Accelerating has to come from the client's own calculation, as the entity
        // started at rest.
        if (!c.derived) next[P::accelIndex] = -1.0f;
        feed(client, this->frame(2, {5}, {P::set(5, next)}));

        std::vector<TuioEvent> events = listener.events();
        ASSERT_EQ(events.size(), 4u);
        const TuioEvent& updated = events[2];
        ASSERT_EQ(updated.kind, std::string("update ") + P::noun);
        EXPECT_EQ(updated.time, events[3].time);
        if (c.derived) {
            // Takes the interval from the times of the two refreshes, the first at index 1 and the
            // second at index 3. With 0.02 s between them, for example, x going from 0.5 to 0.6
            // makes 5 per second.
            double seconds = (events[3].time - events[1].time).getTotalMilliseconds() / 1000.0;
            ASSERT_GT(seconds, 0);
            EXPECT_NEAR(updated.xSpeed, (c.x - 0.5f) / seconds, 1e-3);
            EXPECT_NEAR(updated.ySpeed, (c.y - 0.5f) / seconds, 1e-3);
            EXPECT_EQ(updated.state, Accelerating);
        } else {
            EXPECT_EQ(P::valuesOf(updated), next);
            EXPECT_EQ(updated.state, Decelerating);
        }
    }
}

// An event goes to all registrations before the next event begins, hence "a add", "b add", "a
// refresh". A listener added twice is called twice per event, one removal takes out both of its
// registrations, and removing a listener that was not added changes nothing.
TYPED_TEST(ProfileFrames, ListenersAreCalledPerEventInRegistrationOrder) {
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
        // Both listeners append to the same vector, which is what makes the order between them
        // visible. The kind is cut at its first space, "add blob" to "add"; "refresh" has none, so
        // find returns npos and substr keeps the whole word.
        a.onEvent = [&](const TuioEvent& event) { calls.push_back("a " + event.kind.substr(0, event.kind.find(' '))); };
        b.onEvent = [&](const TuioEvent& event) { calls.push_back("b " + event.kind.substr(0, event.kind.find(' '))); };
        c.registerListeners(client, a, b);
        feed(client, this->frame(1, {5}, {this->at(5, 0.5f, 0.5f)}));
        EXPECT_EQ(calls, c.calls);
    }
}

namespace {

// The profiles whose ids the client hands out: the nearest free one.
template <class Profile>
class HandedOutIds : public ProfileFrames<Profile> {
protected:
    // One frame: the session ids on the surface, the entities that are new
    // in it, and the ids those are expected to get.
    struct Step {
        std::vector<int32_t> alive;
        std::vector<typename Profile::Set> added;
        std::vector<int32_t> expectedIds;
    };

    // The ids the entities added by each step's frame got, step by step.
    static void expectIds(const std::vector<Step>& steps) {
        // One client serves all steps, as the ids free in a step depend on the frames before it.
        TuioClient client(0);
        RecordingListener listener;
        client.addTuioListener(&listener);
        int32_t frame = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << "frame " << frame + 1);
            // Forgets the events of earlier frames, so that ids holds the adds of this step. The
            // numbering is the client's and is not affected.
            listener.clear();
            feed(client, Profile::frame(++frame, step.alive, step.added));
            std::vector<int32_t> ids;
            for (const TuioEvent& event : listener.events())
                if (event.kind == std::string("add ") + Profile::noun) ids.push_back(event.id);
            EXPECT_EQ(ids, step.expectedIds);
        }
    }
};

using NumberedProfiles = testing::Types<Cursors, Blobs>;
// Objects stay out: the number they show is the symbol id from the sender's set, so there is
// nothing for the client to choose.
TYPED_TEST_SUITE(HandedOutIds, NumberedProfiles);

}  // namespace

// A new entity gets the free id whose former holder was nearest, or the highest id plus one when
// none is free. In the third scenario ids 0 and 1 are freed at (0.1, 0.1) and (0.5, 0.5): the
// newcomer at (0.45, 0.5) gets 1, the next one at the same place the remaining 0, and the one
// after that 3, because id 2 is still held.
TYPED_TEST(HandedOutIds, AreTheNearestFreeOneAndReused) {
    auto at = [](int32_t sessionId, float x, float y) { return TestFixture::at(sessionId, x, y); };
    using Step = typename TestFixture::Step;
    // For the ties the freed ids lie at x 0.25 and 0.75 with the newcomer at 0.5, all exact as
    // floats, so both distances are truly equal. Session 3 stays on the surface to hold id 2;
    // without it the lower ids would not remain free but be dropped, and the numbering would start
    // again at 0.
    struct Scenario {
        const char* name;
        std::vector<Step> steps;
    } scenarios[] = {
        {"the first entity gets 0, a second one while it is there 1",
         {{{1}, {at(1, 0.1f, 0.1f)}, {0}}, {{1, 2}, {at(2, 0.5f, 0.5f)}, {1}}}},
        {"a freed middle id is handed out again and the highest id stays",
         {{{1, 2, 3}, {at(1, 0.1f, 0.1f), at(2, 0.5f, 0.5f), at(3, 0.9f, 0.9f)}, {0, 1, 2}},
          {{1, 3}, {}, {}},
          {{1, 3, 4}, {at(4, 0.5f, 0.6f)}, {1}},
          {{1, 3, 4, 5}, {at(5, 0.5f, 0.6f)}, {3}}}},
        {"the free id nearest to a new entity is handed out",
         {{{1, 2, 3}, {at(1, 0.1f, 0.1f), at(2, 0.5f, 0.5f), at(3, 0.9f, 0.9f)}, {0, 1, 2}},
          {{3}, {}, {}},
          {{3, 4}, {at(4, 0.45f, 0.5f)}, {1}},
          {{3, 4, 5}, {at(5, 0.45f, 0.5f)}, {0}},
          {{3, 4, 5, 6}, {at(6, 0.2f, 0.5f)}, {3}}}},
        {"equally near free ids: the one freed first wins",
         {{{1, 2, 3}, {at(1, 0.25f, 0.5f), at(2, 0.75f, 0.5f), at(3, 0.5f, 0.875f)}, {0, 1, 2}},
          {{3}, {}, {}},
          {{3, 4}, {at(4, 0.5f, 0.5f)}, {0}}}},
        {"equally near free ids freed the other way round",
         {{{1, 2, 3}, {at(1, 0.25f, 0.5f), at(2, 0.75f, 0.5f), at(3, 0.5f, 0.875f)}, {0, 1, 2}},
          {{1, 3}, {}, {}},
          {{3}, {}, {}},
          {{3, 4}, {at(4, 0.5f, 0.5f)}, {1}}}},
        {"freeing the highest id drops the free ids above the new highest",
         {{{1, 2, 3}, {at(1, 0.1f, 0.1f), at(2, 0.5f, 0.5f), at(3, 0.9f, 0.9f)}, {0, 1, 2}},
          {{1, 3}, {}, {}},
          {{1}, {}, {}},
          {{1, 4}, {at(4, 0.5f, 0.5f)}, {1}},
          {{1, 4, 5}, {at(5, 0.5f, 0.5f)}, {2}}}},
        {"with every entity gone the numbering starts again at 0",
         {{{1, 2}, {at(1, 0.1f, 0.1f), at(2, 0.5f, 0.5f)}, {0, 1}},
          {{}, {}, {}},
          {{3}, {at(3, 0.5f, 0.5f)}, {0}},
          {{3, 4}, {at(4, 0.1f, 0.1f)}, {1}}}},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // The steps build on one another within a scenario, while each scenario gets its own
        // client and starts numbering at 0.
        TestFixture::expectIds(scenario.steps);
    }
}

// The first of two sets for one new session id in a frame takes no id: the
// next new entity gets the next one.
TYPED_TEST(HandedOutIds, AReplacedSetTakesNoIdOfItsOwn) {
    using P = typename TestFixture::P;
    feed(this->client, TuioPacketBuilder()
                           .beginBundle()
                           .alive(P::address, {5})
                           .set(this->at(5, 0.1f, 0.1f))
                           .set(this->at(5, 0.2f, 0.3f))
                           .fseq(P::address, 1)
                           .endBundle()
                           .bytes());
    // Entity 6 is the probe: had the replaced set used up an id, the two adds would not be
    // numbered 0 and 1. The listener is not cleared between the frames, so the loop below collects
    // both adds.
    feed(this->client, this->frame(2, {5, 6}, {this->at(6, 0.9f, 0.9f)}));
    std::vector<int32_t> ids;
    for (const TuioEvent& event : this->listener.events())
        if (event.kind == std::string("add ") + P::noun) ids.push_back(event.id);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(P::tracked(this->client), 2u);
}

namespace {

// The profiles whose entities turn: the angle follows x and y in the shape,
// the rotation speed the two speeds in the motion, the rotation's
// acceleration comes last.
template <class Profile>
class TurningEntities : public ProfileFrames<Profile> {
protected:
    // The angle is at 2 in both shapes, but the motion starts at different places: the rotation
    // speed is at 5 for objects and 8 for blobs, the rotation acceleration at 7 and 10.
    static constexpr std::size_t angleIndex = 2;
    static constexpr std::size_t rotationSpeedIndex = Profile::shapeCount + 2;
    static constexpr std::size_t rotationAccelIndex = Profile::valueCount - 1;
};

using TurningProfiles = testing::Types<Objects, Blobs>;
// Cursors cannot be listed here, as their values hold no angle and no rotation.
TYPED_TEST_SUITE(TurningEntities, TurningProfiles);

}  // namespace

TYPED_TEST(TurningEntities, MovingAndTurningWithZeroSpeedsDerivesThemFromThePath) {
    using P = typename TestFixture::P;
    feed(this->client, this->frame(1, {3}, {this->at(3, 0.5f, 0.5f)}));
    this->letTimePass();
    std::vector<float> turned = {0.6f, 0.5f};
    turned.resize(P::valueCount);
    turned[TestFixture::angleIndex] = 0.5f;
    // x moves from 0.5 to 0.6 with a speed of 0, so the client derives the motion, and the
    // rotation speed along with it.
    feed(this->client, this->frame(2, {3}, {P::set(3, turned)}));

    std::vector<TuioEvent> events = this->listener.events();
    ASSERT_THAT(this->lines(), ElementsAre("add 3 0.5,0.5 state 0", "refresh", "update 3 0.6,0.5 state 1", "refresh"));
    double seconds = (events[3].time - events[1].time).getTotalMilliseconds() / 1000.0;
    ASSERT_GT(seconds, 0);
    EXPECT_NEAR(events[2].xSpeed, 0.1 / seconds, 1e-3);
    // The angle is in radians but the speed in full turns per second, hence the division by two
    // pi. Turning by 0.5 is about 0.08 of a turn, which over 0.1 s would make about 0.8 turns per
    // second.
    EXPECT_NEAR(events[2].rotationSpeed, 0.5 / (2 * 3.14159265) / seconds, 1e-3);
}

// The position stays the same, so there is no moved axis without a speed and the sent rotation is
// kept, although both linear speeds are 0. State 5 stands for this turning on the spot. No pause
// is needed between the frames, since nothing is calculated from the elapsed time.
TYPED_TEST(TurningEntities, TurningInPlaceWithASentRotationIsRotating) {
    using P = typename TestFixture::P;
    feed(this->client, this->frame(1, {3}, {this->at(3, 0.6f, 0.5f)}));
    std::vector<float> turning = {0.6f, 0.5f};
    turning.resize(P::valueCount);
    turning[TestFixture::angleIndex] = 1.0f;
    turning[TestFixture::rotationSpeedIndex] = 0.5f;
    turning[TestFixture::rotationAccelIndex] = 1.0f;
    feed(this->client, this->frame(2, {3}, {P::set(3, turning)}));

    ASSERT_THAT(this->lines(), ElementsAre("add 3 0.6,0.5 state 0", "refresh", "update 3 0.6,0.5 state 5", "refresh"));
    EXPECT_EQ(P::valuesOf(this->listener.events()[2]), turning);
}
