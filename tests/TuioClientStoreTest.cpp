// The client's store when many entities are on the surface at once: every
// update, removal and lookup must reach the entity of its own session id, and
// list and callback order must stay the order in which entities came.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "support/RecordingListener.h"
#include "support/TuioPacketBuilder.h"
#include "tuio/TuioClient.h"

using namespace TUIO;
using namespace tuiotest;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

// Keeps two frames a few milliseconds apart, so that they differ in their arrival times.
void letTimePass() { std::this_thread::sleep_for(std::chrono::milliseconds(3)); }

// A "set" of either profile; objects get a symbol id derived from the session id.
struct Move {
    int32_t sessionId;
    float x, y;
};

// One profile of the client, seen through its frames and its queries.
struct Profile {
    // The functions hide what differs between objects and cursors, so each test body is written
    // once and run for both.
    const char* name;
    const char* kind;  // as the recording listener names it: "object" or "cursor"
    std::function<std::vector<char>(int32_t frame, const std::vector<int32_t>& alive, const std::vector<Move>&)>
        frame;
    // Returns the common base class, so that position, path and session id can be read without
    // knowing the kind. It is null if the client has no such entity.
    std::function<TuioContainer*(TuioClient&, int32_t sessionId)> find;
    // Keeps the order of the client's own list, which the tests compare along with the contents.
    std::function<std::vector<int32_t>(TuioClient&)> listedIds;
};

// Symbol ids may repeat: sessions 1000 and 1100 both get symbol 0, and both occur in the test with
// forty entities. Objects must therefore be told apart by session id alone.
int32_t symbolOf(int32_t sessionId) { return sessionId % 100; }

std::vector<int32_t> sessionIds(const std::list<TuioObject*>& entities) {
    std::vector<int32_t> ids;
    for (TuioObject* entity : entities) ids.push_back(entity->getSessionID());
    return ids;
}

// A second overload is needed because lists of pointers to different classes do not convert to a
// common list type.
std::vector<int32_t> sessionIds(const std::list<TuioCursor*>& entities) {
    std::vector<int32_t> ids;
    for (TuioCursor* entity : entities) ids.push_back(entity->getSessionID());
    return ids;
}

const Profile profiles[] = {
    {"objects", "object",
     [](int32_t frame, const std::vector<int32_t>& alive, const std::vector<Move>& moves) {
         std::vector<ObjectSet> sets;
         // The angle stays 0, so that objects change only in ways that cursors can too.
         for (const Move& m : moves) sets.push_back({m.sessionId, symbolOf(m.sessionId), m.x, m.y, 0});
         return objectFrame(frame, alive, sets);
     },
     [](TuioClient& client, int32_t sessionId) -> TuioContainer* { return client.getTuioObject(sessionId); },
     [](TuioClient& client) { return sessionIds(client.getTuioObjects()); }},
    {"cursors", "cursor",
     [](int32_t frame, const std::vector<int32_t>& alive, const std::vector<Move>& moves) {
         std::vector<CursorSet> sets;
         for (const Move& m : moves) sets.push_back({m.sessionId, m.x, m.y});
         return cursorFrame(frame, alive, sets);
     },
     [](TuioClient& client, int32_t sessionId) -> TuioContainer* { return client.getTuioCursor(sessionId); },
     [](TuioClient& client) { return sessionIds(client.getTuioCursors()); }},
};

// "update object 5" from a logged line "update object 5/7 0.5,0.5 state 1".
std::string kindAndSession(const TuioEvent& event) {
    // A refresh belongs to no single entity, so it stands without an id.
    return event.kind == "refresh" ? event.kind : event.kind + " " + std::to_string(event.sessionId);
}

}  // namespace

TEST(ClientStore, AmongManyEntitiesEachUpdateRemovalAndLookupReachesItsOwnSessionId) {
    // Session ids in no particular order, distinct (37 and 101 are coprime).
    std::vector<int32_t> ids;
    // Gives 1000, 1037, 1074, 1010 and so on, between 1000 and 1100.
    for (int i = 0; i < 40; ++i) ids.push_back(1000 + (i * 37) % 101);
    // Takes out 14 of the 40. Three of them, at positions 9, 21 and 33, also move in the same
    // frame.
    auto removed = [](int i) { return i % 3 == 0; };
    auto moved = [](int i) { return i % 4 == 1; };
    // Used both for sending and for checking, so the floats can be compared exactly. For positions
    // below 40 it differs from the first x, so a move is always a real change.
    auto movedX = [](int i) { return 0.9f - 0.01f * i; };

    for (const Profile& profile : profiles) {
        SCOPED_TRACE(profile.name);
        TuioTime::initSession();
        TuioClient client(0);
        RecordingListener listener;
        client.addTuioListener(&listener);

        std::vector<Move> added;
        for (int i = 0; i < 40; ++i) added.push_back({ids[i], 0.01f * i, 0.5f});
        // The first alive list is sorted while the set messages are not. This tells apart a client
        // that lists entities as they were set from one that follows the alive list.
        std::vector<int32_t> ascending = ids;
        std::sort(ascending.begin(), ascending.end());
        feed(client, profile.frame(1, ascending, added));
        ASSERT_EQ(profile.listedIds(client), ids);
        // Drops the forty additions, so that only the events of the second frame are compared.
        listener.clear();
        letTimePass();

        // The alive list comes in reverse order and lacks every third id;
        // some of the removed ones also move in that frame.
        std::vector<int32_t> alive;
        std::vector<Move> moves;
        std::vector<std::string> expected;
        std::vector<int32_t> remaining;
        for (int i = 39; i >= 0; --i)
            if (!removed(i)) alive.push_back(ids[i]);
        for (int i = 0; i < 40; ++i) {
            if (moved(i)) {
                moves.push_back({ids[i], movedX(i), 0.5f});
                // An entity about to be removed is updated first all the same. Updates follow the
                // order of the set messages.
                expected.push_back(std::string("update ") + profile.kind + " " + std::to_string(ids[i]));
            }
            if (!removed(i)) remaining.push_back(ids[i]);
        }
        // Removals come after all updates, in the order the entities were added and not in the
        // reversed order of the alive list.
        for (int i = 0; i < 40; ++i)
            if (removed(i)) expected.push_back(std::string("remove ") + profile.kind + " " + std::to_string(ids[i]));
        expected.push_back("refresh");
        feed(client, profile.frame(2, alive, moves));

        std::vector<std::string> seen;
        for (const TuioEvent& event : listener.events()) seen.push_back(kindAndSession(event));
        EXPECT_THAT(seen, ElementsAreArray(expected));
        EXPECT_EQ(profile.listedIds(client), remaining);
        for (int i = 0; i < 40; ++i) {
            SCOPED_TRACE(ids[i]);
            TuioContainer* entity = profile.find(client, ids[i]);
            if (removed(i)) {
                EXPECT_EQ(entity, nullptr);
                continue;
            }
            ASSERT_NE(entity, nullptr);
            EXPECT_EQ(entity->getSessionID(), ids[i]);
            // The entity at position 1 has moved to 0.89, while the one at position 2 still has
            // its 0.02.
            EXPECT_EQ(entity->getX(), moved(i) ? movedX(i) : 0.01f * i);
        }
        // This id lies just below the smallest one used and was never sent.
        EXPECT_EQ(profile.find(client, 999), nullptr);
    }
}

TEST(ClientStore, SessionIdThatComesBackAfterItsRemovalIsANewEntity) {
    for (const Profile& profile : profiles) {
        SCOPED_TRACE(profile.name);
        TuioTime::initSession();
        TuioClient client(0);
        RecordingListener listener;
        client.addTuioListener(&listener);
        const std::string kind = profile.kind;

        feed(client, profile.frame(1, {5, 6}, {{5, 0.1f, 0.1f}, {6, 0.6f, 0.6f}}));
        // Session 5 is missing from the alive list, which alone removes it.
        feed(client, profile.frame(2, {6}, {}));
        letTimePass();
        // The same id is alive again and brings a set message, so it must be reported as added,
        // not updated.
        feed(client, profile.frame(3, {5, 6}, {{5, 0.3f, 0.3f}}));
        letTimePass();
        feed(client, profile.frame(4, {5, 6}, {{5, 0.4f, 0.3f}}));

        std::vector<TuioEvent> events = listener.events();
        std::vector<std::string> seen;
        for (const TuioEvent& event : events) seen.push_back(kindAndSession(event));
        EXPECT_THAT(seen, ElementsAre("add " + kind + " 5", "add " + kind + " 6", "refresh", "remove " + kind + " 5",
                                      "refresh", "add " + kind + " 5", "refresh", "update " + kind + " 5", "refresh"));
        // Stops here if the count is wrong, because the checks below index into the events.
        ASSERT_EQ(events.size(), 9u);
        // The returning entity starts afresh at the frame that added it again.
        EXPECT_EQ(events[5].startTime, events[6].time);
        EXPECT_EQ(events[5].x, 0.3f);
        // The update refers to the start of the second life, not to the first time the id was
        // seen.
        EXPECT_EQ(events[7].startTime, events[6].time);
        // The returning entity goes to the end of the list and does not get its old place back.
        EXPECT_EQ(profile.listedIds(client), (std::vector<int32_t>{6, 5}));
        ASSERT_NE(profile.find(client, 5), nullptr);
        EXPECT_EQ(profile.find(client, 5)->getX(), 0.4f);
        // One point from its return and one from its move. Nothing of the path from before the
        // removal is left.
        EXPECT_EQ(profile.find(client, 5)->getPath().size(), 2u);
    }
}

TEST(ClientStore, NewIdsSetTwiceInOneFrameAreAddedOnceInTheOrderTheyFirstCame) {
    for (const Profile& profile : profiles) {
        SCOPED_TRACE(profile.name);
        TuioClient client(0);
        RecordingListener listener;
        client.addTuioListener(&listener);
        // Ids 1 and 2 are each set twice before the frame ends. The later value replaces the
        // earlier one, so 1 is added at 0.15 and never shown at 0.1, but it keeps its first place
        // in the order.
        feed(client, profile.frame(1, {1, 2, 3},
                                   {{1, 0.1f, 0.1f}, {2, 0.2f, 0.2f}, {1, 0.15f, 0.1f}, {3, 0.3f, 0.3f}, {2, 0.25f, 0.2f}}));

        std::vector<TuioEvent> events = listener.events();
        ASSERT_EQ(events.size(), 4u);
        std::vector<std::string> seen;
        for (const TuioEvent& event : events) seen.push_back(kindAndSession(event));
        const std::string add = std::string("add ") + profile.kind;
        EXPECT_THAT(seen, ElementsAre(add + " 1", add + " 2", add + " 3", "refresh"));
        EXPECT_EQ(events[0].x, 0.15f);
        EXPECT_EQ(events[1].x, 0.25f);
        EXPECT_EQ(events[2].x, 0.3f);
    }
}

// disconnect deletes every entity: nothing of them may be found or updated afterwards.
TEST(ClientStore, AfterReconnectAFormerSessionIdIsAddedAgain) {
    for (const Profile& profile : profiles) {
        SCOPED_TRACE(profile.name);
        testing::internal::CaptureStdout();
        TuioClient client(0);
        testing::internal::GetCapturedStdout();
        RecordingListener listener;
        client.addTuioListener(&listener);
        client.connect(false);
        ASSERT_TRUE(client.isConnected());
        // Fed on the test's own thread while the client is connected, so the entity is there as
        // soon as the call returns.
        feed(client, profile.frame(1, {5}, {{5, 0.1f, 0.1f}}));
        client.disconnect();
        // Checked before the next connect, so it is disconnect that must have emptied the store.
        EXPECT_EQ(profile.find(client, 5), nullptr);
        // Forgets the events of the first connection, so only those after reconnecting are
        // compared.
        listener.clear();

        client.connect(false);
        // Had a trace of session 5 survived, this would be reported as an update instead of an
        // addition.
        feed(client, profile.frame(2, {5}, {{5, 0.2f, 0.2f}}));
        client.disconnect();

        std::vector<std::string> seen;
        for (const TuioEvent& event : listener.events()) seen.push_back(kindAndSession(event));
        EXPECT_THAT(seen, ElementsAre(std::string("add ") + profile.kind + " 5", "refresh"));
    }
}
