/*
 * Checks the counts kept while receiving TUIO: datagrams and bytes, rejected input by kind, and
 * frames per source and profile. ReceiveCounters hands out a ProfileCounters for a source and
 * profile, frames are counted on that, and snapshot copies the state into plain statistics, whose
 * since gives the change from an earlier snapshot. Times come from at and not from a clock, so the
 * intervals are exact. The last test counts on one thread while another takes snapshots.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tuio/ClientStatistics.h"
#include "tuio/detail/ReceiveCounters.h"

using namespace TUIO;
namespace {

// Session time, ms milliseconds after 100 s.
TuioTime at(long ms) { return TuioTime(100000 + ms); }

}  // namespace

// The caller says whether a frame was applied; one that was not is late. After 1 and 4 two numbers
// are missed, and the late 2 and 3 do not lower that. A fall from 901 to 1 skips nothing, and
// numbers 0 and -1 leave the sequence as it was, so 2 still follows 1.
TEST(ProfileCounters, CountsFramesByKindAndTheNumbersSkipped) {
    struct Frame {
        int32_t number;
        bool applied;
    };
    struct Case {
        const char* name;
        std::vector<Frame> frames;
        uint64_t accepted, late, missed, unsequenced;
    } cases[] = {
        {"in order", {{1, true}, {2, true}, {3, true}}, 3, 0, 0, 0},
        {"a jump from 7 to 10", {{7, true}, {10, true}}, 2, 0, 2, 0},
        {"the first frame skips nothing", {{500, true}}, 1, 0, 0, 0},
        {"late frames after a gap", {{1, true}, {4, true}, {2, false}, {3, false}, {5, true}}, 3, 2, 2, 0},
        {"a restart", {{900, true}, {901, true}, {1, true}, {3, true}}, 4, 0, 1, 0},
        {"a repeated number", {{4, true}, {4, true}, {5, true}}, 3, 0, 0, 0},
        {"unsequenced frames keep the sequence", {{1, true}, {0, true}, {-1, true}, {2, true}}, 2, 0, 0, 2},
        {"the widest jump", {{1, true}, {2147483647, true}}, 2, 0, 2147483645, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileCounters counters(0, "", "", "2Dobj");
        int step = 0;
        // Every frame, late or not, moves the time on by 10 ms.
        for (const Frame& f : c.frames) counters.countFrame(f.number, f.applied, at(10 * step++));
        ProfileStatistics s = counters.snapshot();
        EXPECT_EQ(s.accepted, c.accepted);
        EXPECT_EQ(s.late, c.late);
        EXPECT_EQ(s.missed, c.missed);
        EXPECT_EQ(s.unsequenced, c.unsequenced);
        // Applied frames, with or without a number, have one interval fewer than their count. Each
        // case applies at least one, since this unsigned subtraction would wrap at none.
        EXPECT_EQ(s.intervals.total(), c.accepted + c.unsequenced - 1);
    }
}

TEST(ProfileCounters, CountsTheIntervalsBetweenAppliedFramesAndNamesItsSource) {
    ProfileCounters counters(2, "table-left", "192.168.1.20", "2Dobj");
    counters.countFrame(1, true, at(0));
    counters.countFrame(2, true, at(20));
    // Late at 30 ms, so the interval from 20 to 40 ms stays whole instead of splitting into two of
    // 10.
    counters.countFrame(1, false, at(30));
    counters.countFrame(0, true, at(40));
    counters.countFrame(3, true, at(140));
    counters.setTracked(4);

    ProfileStatistics s = counters.snapshot();
    EXPECT_EQ(s.sourceId, 2);
    EXPECT_EQ(s.source, "table-left");
    EXPECT_EQ(s.sourceAddress, "192.168.1.20");
    EXPECT_EQ(s.profile, "2Dobj");
    // Three accepted and one without a number; the late frame is left out.
    EXPECT_EQ(s.frames(), 4u);
    EXPECT_EQ(s.tracked, 4u);
    // Three intervals between four applied frames: 20, 20 and 100 ms; the late one is none.
    EXPECT_EQ(s.intervals.total(), 3u);
    EXPECT_DOUBLE_EQ(s.intervals.percentileMillis(0.5), 20.0);
    EXPECT_DOUBLE_EQ(s.intervals.percentileMillis(0.99), 100.0);
}

TEST(ProfileCounters, ALateFrameIsNoIntervalAndNoFrame) {
    ProfileCounters counters(0, "", "", "2Dcur");
    counters.countFrame(3, false, at(0));
    ProfileStatistics s = counters.snapshot();
    EXPECT_EQ(s.frames(), 0u);
    EXPECT_EQ(s.intervals.total(), 0u);
    // A late frame is still a sign of life from the source, though frames() is 0.
    EXPECT_TRUE(s.sentAnything());
    EXPECT_FALSE(ProfileCounters(0, "", "", "2Dcur").snapshot().sentAnything());
}

TEST(ReceiveCounters, CountsEachKindOnItsOwnAndMalformedSumsThem) {
    ReceiveCounters counters;
    counters.countDatagram(100);
    counters.countDatagram(28);
    counters.countMalformedPacket();
    counters.countMalformedBundle();
    counters.countMalformedBundle();
    counters.countMalformedMessage();
    counters.countRefusedBlob();
    counters.countBadArguments();
    counters.countUnknownAddress();
    ClientStatistics s = counters.snapshot();
    EXPECT_EQ(s.datagrams, 2u);
    EXPECT_EQ(s.bytes, 128u);
    EXPECT_EQ(s.malformedPackets, 1u);
    EXPECT_EQ(s.malformedBundles, 2u);
    EXPECT_EQ(s.malformedMessages, 1u);
    EXPECT_EQ(s.refusedBlobs, 1u);
    EXPECT_EQ(s.badArguments, 1u);
    // 1 + 2 + 1 + 1 + 1: refused blobs and bad arguments count as malformed, an unknown address
    // does not.
    EXPECT_EQ(s.malformed(), 6u);
    EXPECT_EQ(s.unknownAddresses, 1u);
}

TEST(ReceiveCounters, ResetForgetsEverything) {
    ReceiveCounters counters;
    counters.countDatagram(10);
    counters.countUnknownAddress();
    counters.addProfile(0, "", "", "2Dobj").countFrame(1, false, at(0));
    counters.reset();
    ClientStatistics s = counters.snapshot();
    EXPECT_EQ(s.datagrams + s.bytes + s.unknownAddresses, 0u);
    EXPECT_TRUE(s.profiles.empty());
}

TEST(ClientStatistics, TheDifferenceMatchesEntriesBySourceAndProfile) {
    ReceiveCounters counters;
    // This reference is used again after more profiles are added, so adding one must not move
    // those already there.
    ProfileCounters& objects = counters.addProfile(0, "", "", "2Dobj");
    counters.addProfile(0, "", "", "2Dcur");
    ProfileCounters& otherObjects = counters.addProfile(1, "table-left", "", "2Dobj");
    counters.countDatagram(50);
    objects.countFrame(1, true, at(0));
    objects.setTracked(3);
    otherObjects.countFrame(1, true, at(0));
    ClientStatistics earlier = counters.snapshot();

    ProfileCounters& blobs = counters.addProfile(1, "table-left", "", "2Dblb");
    counters.countDatagram(70);
    counters.countDatagram(30);
    objects.countFrame(2, true, at(10));
    objects.countFrame(1, false, at(15));
    objects.setTracked(2);
    otherObjects.countFrame(2, true, at(30));
    otherObjects.countFrame(3, true, at(60));
    blobs.countFrame(0, true, at(0));
    ClientStatistics between = counters.snapshot().since(earlier);

    EXPECT_EQ(between.datagrams, 2u);
    EXPECT_EQ(between.bytes, 100u);
    ASSERT_EQ(between.profiles.size(), 4u);
    const ProfileStatistics* o = between.find(0, "2Dobj");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->accepted, 1u);
    EXPECT_EQ(o->late, 1u);
    EXPECT_EQ(o->tracked, 2u);  // the level now, not a difference
    EXPECT_EQ(o->intervals.total(), 1u);
    // A profile that stayed silent keeps its entry in the difference, with nothing counted.
    EXPECT_FALSE(between.find(0, "2Dcur")->sentAnything());
    // Source 1 has the same profile name as source 0, so the source id has to take part in the
    // match: two frames here, one there.
    const ProfileStatistics* other = between.find(1, "2Dobj");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->accepted, 2u);
    EXPECT_EQ(other->source, "table-left");
    EXPECT_NEAR(other->intervals.percentileMillis(0.5), 30.0, 0.2);
    // New since earlier: taken whole.
    EXPECT_EQ(between.find(1, "2Dblb")->unsequenced, 1u);
    EXPECT_EQ(between.find(2, "2Dobj"), nullptr);
}

// One thread counts as a receive loop would while another takes snapshots:
// every snapshot sees counts that only grow, and the last one sees them all.
TEST(ReceiveCounters, SnapshotsWhileCountingSeeCountsThatOnlyGrow) {
    ReceiveCounters counters;
    const int datagrams = 200000;
    std::thread receiver([&counters] {
        ProfileCounters& objects = counters.addProfile(0, "", "", "2Dobj");
        for (int i = 0; i < datagrams; ++i) {
            counters.countDatagram(20);
            objects.countFrame(i + 1, true, at(i));
            // Runs for i = 0, 20000 and so on to 180000, so ten profiles join the first one while
            // snapshots may be under way, which makes 11 in the end.
            if (i % 20000 == 0) counters.addProfile(i / 20000 + 1, "source", "", "2Dcur").countFrame(1, false, at(0));
        }
    });
    uint64_t seen = 0, frames = 0;
    for (int look = 0; look < 300; ++look) {
        ClientStatistics s = counters.snapshot();
        EXPECT_GE(s.datagrams, seen);
        seen = s.datagrams;
        // Early looks may come before the receiver thread has added its profile.
        if (!s.profiles.empty()) {
            // The object profile is added first and stays at index 0.
            EXPECT_GE(s.profiles[0].accepted, frames);
            frames = s.profiles[0].accepted;
        }
    }
    // Joined first, so that the last snapshot misses nothing.
    receiver.join();
    ClientStatistics s = counters.snapshot();
    EXPECT_EQ(s.datagrams, uint64_t(datagrams));
    EXPECT_EQ(s.bytes, uint64_t(datagrams) * 20);
    ASSERT_EQ(s.profiles.size(), 11u);
    EXPECT_EQ(s.profiles[0].accepted, uint64_t(datagrams));
    EXPECT_EQ(s.profiles[0].intervals.total(), uint64_t(datagrams) - 1);
    EXPECT_EQ(s.profiles[10].late, 1u);
}
