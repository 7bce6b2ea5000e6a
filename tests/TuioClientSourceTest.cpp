// Several trackers on one port, each naming itself with a "source" message:
// each keeps its own frames, alive lists and numbering.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/RecordingListener.h"
#include "support/TuioPacketBuilder.h"
#include "tuio/TuioClient.h"

using namespace TUIO;
using namespace tuiotest;
using testing::ElementsAre;

namespace {

// One frame of a profile from a named source, as a 1.1 sender writes it.
std::vector<char> objectFrameFrom(const char* source, int32_t frame, const std::vector<int32_t>& alive,
                                  const std::vector<ObjectSet>& sets = {}) {
    TuioPacketBuilder builder;
    builder.beginBundle().source(objectProfile, source).alive(objectProfile, alive);
    for (const ObjectSet& set : sets) builder.set(set);
    return builder.fseq(objectProfile, frame).endBundle().bytes();
}

std::vector<char> cursorFrameFrom(const char* source, int32_t frame, const std::vector<int32_t>& alive,
                                  const std::vector<CursorSet>& sets = {}) {
    TuioPacketBuilder builder;
    builder.beginBundle().source(cursorProfile, source).alive(cursorProfile, alive);
    for (const CursorSet& set : sets) builder.set(set);
    return builder.fseq(cursorProfile, frame).endBundle().bytes();
}

std::vector<std::string> describe(const std::list<TuioObject*>& objects) {
    std::vector<std::string> text;
    for (TuioObject* tobj : objects)
        text.push_back(std::to_string(tobj->getSourceID()) + ":" + std::to_string(tobj->getSessionID()) + "/" +
                       std::to_string(tobj->getSymbolID()));
    return text;
}

class Sources : public testing::Test {
protected:
    Sources() { client.addTuioListener(&listener); }

    TuioClient client{0};
    RecordingListener listener;
};

}  // namespace

TEST_F(Sources, TwoSourcesWithTheSameSessionIdsAndTheirOwnFrameNumbersAreTrackedSideBySide) {
    feed(client, objectFrameFrom("table-left@192.168.1.20", 500, {1, 2}, {{1, 10, 0.1f, 0.1f, 0}, {2, 20, 0.2f, 0.2f, 0}}));
    feed(client, objectFrameFrom("table-right", 3, {1, 2}, {{1, 11, 0.6f, 0.1f, 0}, {2, 21, 0.7f, 0.2f, 0}}));
    EXPECT_THAT(describe(client.getTuioObjects()), ElementsAre("1:1/10", "1:2/20", "2:1/11", "2:2/21"));

    TuioObject* left = client.getTuioObject(1, 2);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->getSymbolID(), 20);
    EXPECT_EQ(left->getSourceName(), "table-left");
    EXPECT_EQ(left->getSourceAddress(), "192.168.1.20");
    TuioObject* right = client.getTuioObject(2, 2);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->getSymbolID(), 21);
    EXPECT_EQ(right->getSourceName(), "table-right");
    EXPECT_EQ(right->getSourceAddress(), "");
    EXPECT_EQ(client.getTuioObject(3, 2), nullptr);

    // Each source's frames move on by its own numbers; each alive list
    // removes only its own source's entities.
    listener.clear();
    feed(client, objectFrameFrom("table-right", 4, {1}));
    feed(client, objectFrameFrom("table-left@192.168.1.20", 501, {2}, {{2, 20, 0.25f, 0.2f, 0, 0.5f}}));
    EXPECT_THAT(listener.lines(), ElementsAre("remove object 2/21 0.7,0.2 state 4", "refresh",
                                              "update object 2/20 0.25,0.2 state 3", "remove object 1/10 0.1,0.1 state 4",
                                              "refresh"));
    std::vector<TuioEvent> events = listener.events();
    EXPECT_EQ(events[0].sourceId, 2);
    EXPECT_EQ(events[1].sourceId, 2);
    EXPECT_EQ(events[1].profile, "2Dobj");
    EXPECT_EQ(events[4].sourceId, 1);
    EXPECT_THAT(describe(client.getTuioObjects(1)), ElementsAre("1:2/20"));
    EXPECT_THAT(describe(client.getTuioObjects(2)), ElementsAre("2:1/11"));

    // Late frames are dropped by their own source's numbers.
    listener.clear();
    feed(client, objectFrameFrom("table-right", 3, {}));
    feed(client, objectFrameFrom("table-left@192.168.1.20", 450, {}));
    EXPECT_TRUE(listener.lines().empty());
    feed(client, objectFrameFrom("table-left@192.168.1.20", 502, {}));
    EXPECT_THAT(listener.lines(), ElementsAre("remove object 2/20 0.25,0.2 state 4", "refresh"));
}

TEST_F(Sources, TheDefaultSourceIsSearchedFirstAndNumbersItsCursorsApart) {
    feed(client, objectFrame(1, {7}, {{7, 1, 0.5f, 0.5f, 0}}));
    feed(client, objectFrameFrom("other", 1, {7}, {{7, 2, 0.5f, 0.5f, 0}}));
    ASSERT_NE(client.getTuioObject(7), nullptr);
    EXPECT_EQ(client.getTuioObject(7)->getSymbolID(), 1);
    EXPECT_EQ(client.getTuioObject(7)->getSourceID(), 0);
    EXPECT_EQ(client.getTuioObject(1, 7)->getSymbolID(), 2);

    listener.clear();
    feed(client, cursorFrame(1, {1}, {{1, 0.5f, 0.5f}}));
    feed(client, cursorFrameFrom("other", 2, {1, 2}, {{1, 0.5f, 0.5f}, {2, 0.1f, 0.1f}}));
    EXPECT_THAT(listener.lines(), ElementsAre("add cursor 1/0 0.5,0.5 state 0", "refresh", "add cursor 1/0 0.5,0.5 state 0",
                                              "add cursor 2/1 0.1,0.1 state 0", "refresh"));
    EXPECT_EQ(client.getTuioCursors().size(), 3u);
    EXPECT_EQ(client.getTuioCursors(1).size(), 2u);
    EXPECT_EQ(client.getTuioCursors(0).size(), 1u);
}

// A "source" names the sender of its own profile's messages for the rest of
// its datagram, and of nothing else.
TEST_F(Sources, ASourceMessageCoversItsProfileForTheRestOfItsDatagramOnly) {
    feed(client, TuioPacketBuilder()
                     .beginBundle()
                     .source(objectProfile, "tracker")
                     .alive(cursorProfile, {4})
                     .set(CursorSet{4, 0.5f, 0.5f})
                     .fseq(cursorProfile, 1)
                     .alive(objectProfile, {4})
                     .set(ObjectSet{4, 9, 0.5f, 0.5f, 0})
                     .fseq(objectProfile, 1)
                     .endBundle()
                     .bytes());
    ASSERT_NE(client.getTuioCursor(0, 4), nullptr);
    ASSERT_NE(client.getTuioObject(1, 4), nullptr);
    EXPECT_EQ(client.getTuioObject(0, 4), nullptr);

    // The next datagram, without a source, is the default source's again.
    feed(client, objectFrame(2, {5}, {{5, 3, 0.5f, 0.5f, 0}}));
    EXPECT_NE(client.getTuioObject(0, 5), nullptr);
    EXPECT_NE(client.getTuioObject(1, 4), nullptr);
}

// Each refused datagram alternates with one of a known source, which is
// still read: a sender naming new sources on and on gets one line a second.
TEST_F(Sources, NewSourcesBeyondTheCapAreIgnoredWithALineAtMostOnceASecond) {
    for (int i = 0; i < TuioClient::maxSources; ++i)
        feed(client, objectFrameFrom(("tracker-" + std::to_string(i)).c_str(), 1, {1}, {{1, i, 0.5f, 0.5f, 0}}));
    EXPECT_EQ(client.getTuioObjects().size(), static_cast<std::size_t>(TuioClient::maxSources));

    testing::internal::CaptureStderr();
    for (int i = 0; i < 50; ++i) {
        feed(client, objectFrameFrom(("new-" + std::to_string(i)).c_str(), 1, {1}, {{1, 99, 0.5f, 0.5f, 0}}));
        feed(client, objectFrameFrom("tracker-3", 2 + i, {1}, {{1, 3, 0.01f * float(i), 0.5f, 0}}));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ignoring TUIO source new-0: no more than 32 sources are kept\n");
    EXPECT_EQ(client.getTuioObjects().size(), static_cast<std::size_t>(TuioClient::maxSources));
    EXPECT_FLOAT_EQ(client.getTuioObjects(4).front()->getX(), 0.49f) << "the known source was not read";
}

// A peer's name reaches the line escaped: no terminal clears, no line is forged.
TEST_F(Sources, ARefusedSourceNameIsPrintedWithItsControlsEscaped) {
    for (int i = 0; i < TuioClient::maxSources; ++i)
        feed(client, objectFrameFrom(("tracker-" + std::to_string(i)).c_str(), 1, {}));
    testing::internal::CaptureStderr();
    feed(client, objectFrameFrom("\x1b[2J\x1b[1;31mpwned\x1b[0m\nmarovin: forged", 1, {}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ignoring TUIO source \\x1b[2J\\x1b[1;31mpwned\\x1b[0m\\x0amarovin: forged: no more than 32 sources "
              "are kept\n");
}

// A client that may forget a source silent for 0.2 s.
class SourcesForgotten : public testing::Test {
protected:
    static ClientOptions forgettingSoon() {
        ClientOptions options;
        options.port = 0;
        options.silentSourceSeconds = 0.2;
        return options;
    }

    TuioClient client{forgettingSoon()};
};

// A source silent for a while that tracks nothing is forgotten when a new
// one needs its place; one that still tracks something keeps it. Ids are
// never given twice, and a forgotten source's counts go with it.
TEST_F(SourcesForgotten, ASilentSourceThatTracksNothingGivesItsPlaceToTheNext) {
    for (int i = 0; i < TuioClient::maxSources; ++i) {
        std::string name = "tracker-" + std::to_string(i);
        feed(client, objectFrameFrom(name.c_str(), 1, {1}, {{1, i, 0.5f, 0.5f, 0}}));
        // All but one lift what they track.
        if (i != 5) feed(client, objectFrameFrom(name.c_str(), 2, {}));
    }
    ASSERT_EQ(client.getTuioObjects().size(), 1u);
    ASSERT_NE(client.getStatistics().find(1, "2Dobj"), nullptr);

    testing::internal::CaptureStderr();
    feed(client, objectFrameFrom("newcomer", 1, {7}, {{7, 70, 0.5f, 0.5f, 0}}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ignoring TUIO source newcomer: no more than 32 sources are kept\n")
        << "the others are not silent yet";
    EXPECT_EQ(client.getTuioObjects().size(), 1u);

    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    feed(client, objectFrameFrom("newcomer", 2, {7}, {{7, 70, 0.5f, 0.5f, 0}}));
    ASSERT_EQ(client.getTuioObjects(33).size(), 1u) << "the newcomer did not get a new id";
    EXPECT_EQ(client.getTuioObjects(33).front()->getSourceName(), "newcomer");
    EXPECT_EQ(client.getStatistics().find(1, "2Dobj"), nullptr) << "the silent one longest goes first";

    // 30 more silent places, then none: tracker-5 still tracks its object.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 31; ++i) {
        std::string name = "late-" + std::to_string(i);
        feed(client, objectFrameFrom(name.c_str(), 1, {1}, {{1, 100 + i, 0.5f, 0.5f, 0}}));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a refusal was said less than a second ago";
    EXPECT_EQ(client.getTuioObjects().size(), 32u);
    ASSERT_EQ(client.getTuioObjects(6).size(), 1u);
    EXPECT_EQ(client.getTuioObjects(6).front()->getSourceName(), "tracker-5");
    for (const ProfileStatistics& entry : client.getStatistics().profiles)
        EXPECT_TRUE(entry.sourceId == 0 || entry.sourceId == 6 || entry.sourceId >= 33)
            << "source " << entry.sourceId << " " << entry.source << " was forgotten";
}

// 2.0 sources take places among the same maxSources and give them up as
// 1.1 ones do; one forgotten and heard again is a new source, whose frame
// numbers begin anew, as a tracker's do when it restarts.
TEST_F(SourcesForgotten, Version2SourcesGiveTheirPlacesUpAndComeBackAsNewSources) {
    for (int i = 0; i < TuioClient::maxSources; ++i) {
        std::string name = "surface-" + std::to_string(i);
        feed(client, version2Frame(100, {token(1, 0, i, {0.5f, 0.5f, 0})}, {1}, name.c_str()));
        feed(client, version2Frame(101, {}, {}, name.c_str()));
    }
    ASSERT_TRUE(client.getTuioObjects().empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    testing::internal::CaptureStderr();
    feed(client, objectFrameFrom("newcomer", 1, {7}, {{7, 70, 0.5f, 0.5f, 0}}));
    feed(client, version2Frame(1, {token(1, 0, 99, {0.2f, 0.2f, 0})}, {1}, "surface-0"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(client.getTuioObjects().size(), 2u);
    for (TuioObject* object : client.getTuioObjects()) {
        EXPECT_GT(object->getSourceID(), TuioClient::maxSources) << object->getSourceName() << " kept an old id";
        EXPECT_EQ(object->getSymbolID(), object->getSourceName() == "newcomer" ? 70 : 99)
            << object->getSourceName() << "'s frame was not taken";
    }
    for (const ProfileStatistics& entry : client.getStatistics().profiles)
        EXPECT_TRUE(entry.sourceId == 0 || entry.sourceId > 2) << "source " << entry.source << " was forgotten";
}

// A listener told only a frame's source id learns its name and address from
// the client, also for a source that has sent no entity.
TEST_F(Sources, ASourcesNameAndAddressAreToldByItsIdAlsoToARefresh) {
    struct NamingListener : RecordingListener {
        explicit NamingListener(TuioClient& client) : client(client) {}
        void refreshFrame(TuioTime, const char* profile, int32_t sourceId) override {
            names.push_back(std::string(profile) + " " + std::to_string(sourceId) + " '" +
                            client.getSourceName(sourceId) + "' '" + client.getSourceAddress(sourceId) + "'");
        }
        TuioClient& client;
        std::vector<std::string> names;
    } naming(client);
    client.addTuioListener(&naming);
    feed(client, cursorFrameFrom("table-left@192.168.1.20", 1, {}));
    feed(client, objectFrame(1, {}));
    feed(client, objectFrameFrom("table-right", 1, {}));
    EXPECT_THAT(naming.names,
                ElementsAre("2Dcur 1 'table-left' '192.168.1.20'", "2Dobj 0 '' ''", "2Dobj 2 'table-right' ''"));
    for (int32_t unknown : {3, -1, 1000}) {
        EXPECT_EQ(client.getSourceName(unknown), "");
        EXPECT_EQ(client.getSourceAddress(unknown), "");
    }
}

// A fiducial tracker and a touch tracker on one port, neither naming itself:
// each counts its frames from its own start, at its own rate. Every frame of
// both is taken, whichever counter is behind.
TEST_F(Sources, TwoUnnamedTrackersWithCountersOfTheirOwnAreBothTrackedWithoutALateFrame) {
    struct Case {
        const char* name;
        int32_t firstObjectFrame, firstTouchFrame;
        int touchFramesPerObjectFrame;
    } cases[] = {
        {"objects at 30 frames/s started half a second before touches at 60", 16, 1, 2},
        {"one rate, the object counter 5 ahead", 6, 1, 1},
        {"one rate, the touch counter 5 ahead", 1, 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TuioClient client(0);
        RecordingListener listener;
        client.addTuioListener(&listener);
        std::vector<std::string> expected;
        auto moved = [](bool first, const char* noun, float x) {
            return std::string(first ? "add " : "update ") + noun + " " + std::to_string(x);
        };
        for (int touch = 0, objects = 0; touch < 120; ++touch) {
            float x = 0.001f * float(touch + 1);
            feed(client, cursorFrame(c.firstTouchFrame + touch, {1}, {{1, x, 0.5f}}));
            expected.push_back(moved(touch == 0, "cursor", x));
            if ((touch + 1) % c.touchFramesPerObjectFrame != 0) continue;
            feed(client, objectFrame(c.firstObjectFrame + objects, {2}, {{2, 7, x, 0.25f, 0}}));
            expected.push_back(moved(objects++ == 0, "object", x));
        }

        std::vector<std::string> seen;
        for (const TuioEvent& event : listener.events())
            if (event.kind != "refresh") seen.push_back(event.kind + " " + std::to_string(event.x));
        EXPECT_EQ(seen, expected);
        ClientStatistics statistics = client.getStatistics();
        for (const char* profile : {"2Dobj", "2Dcur"}) {
            const ProfileStatistics* counts = statistics.find(0, profile);
            ASSERT_NE(counts, nullptr) << profile;
            EXPECT_EQ(counts->late, 0u) << profile;
            EXPECT_EQ(counts->missed, 0u) << profile;
        }
    }
}

// A sender with one counter for all its profiles: a profile's frame that is
// late for that profile is dropped, and the profiles of one frame share its
// time.
TEST_F(Sources, ASenderWithOneCounterKeepsOneFrameTimeForItsProfilesAndDropsLateFrames) {
    feed(client, cursorFrame(10, {1}, {{1, 0.1f, 0.1f}}));
    feed(client, objectFrame(10, {2}, {{2, 7, 0.2f, 0.2f, 0}}));
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    feed(client, cursorFrame(11, {1}, {{1, 0.3f, 0.3f}}));
    feed(client, objectFrame(11, {2}, {{2, 7, 0.4f, 0.4f, 0}}));
    feed(client, cursorFrame(9, {1}, {{1, 0.9f, 0.9f}}));
    feed(client, objectFrame(9, {2}, {{2, 7, 0.9f, 0.9f, 0}}));

    EXPECT_THAT(listener.lines(), ElementsAre("add cursor 1/0 0.1,0.1 state 0", "refresh",
                                              "add object 2/7 0.2,0.2 state 0", "refresh",
                                              "update cursor 1/0 0.3,0.3 state 1", "refresh",
                                              "update object 2/7 0.4,0.4 state 1", "refresh"));
    std::vector<TuioEvent> events = listener.events();
    EXPECT_EQ(events[1].time, events[3].time);
    EXPECT_EQ(events[5].time, events[7].time);
    EXPECT_NE(events[1].time, events[5].time);
    ClientStatistics statistics = client.getStatistics();
    EXPECT_EQ(statistics.find(0, "2Dcur")->late, 1u);
    EXPECT_EQ(statistics.find(0, "2Dobj")->late, 1u);
}
