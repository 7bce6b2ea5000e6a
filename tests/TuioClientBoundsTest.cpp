// What a hostile or unlucky sender can make the client keep or do: pending
// entries are bounded, a burst's storage is given back, and a burst of new
// touches is numbered as a plain nearest-free walk numbers it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "support/AllocationCounter.h"
#include "support/TuioPacketBuilder.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioPoint.h"

using namespace TUIO;
using namespace tuiotest;

namespace {

// Counts callbacks and keeps the cursor ids handed out, in callback order.
class CountingListener : public TuioListener {
public:
    void addTuioObject(TuioObject*) override { ++added; }
    void updateTuioObject(TuioObject*) override { ++updated; }
    void removeTuioObject(TuioObject*) override { ++removed; }
    void addTuioCursor(TuioCursor* tcur) override { cursorIds.push_back(tcur->getCursorID()); }
    void updateTuioCursor(TuioCursor*) override { ++updated; }
    void removeTuioCursor(TuioCursor*) override { ++removed; }
    void refresh(TuioTime) override { ++refreshed; }

    long added = 0, updated = 0, removed = 0, refreshed = 0;
    std::vector<int32_t> cursorIds;
};

// Datagrams of "set" messages for one object with x changing each time,
// and no "fseq": count messages in all, five hundred to a datagram.
// Each datagram names the source first when one is given.
std::vector<std::vector<char>> objectSets(int32_t sessionId, long count, const char* source = nullptr) {
    std::vector<std::vector<char>> datagrams;
    for (long sent = 0; sent < count;) {
        TuioPacketBuilder builder(65536);
        builder.beginBundle();
        if (source != nullptr) builder.source(objectProfile, source);
        for (int i = 0; i < 500 && sent < count; ++i, ++sent)
            builder.set(ObjectSet{sessionId, 7, 0.25f + 1e-6f * static_cast<float>(sent % 1000), 0.5f, 0});
        datagrams.push_back(builder.endBundle().bytes());
    }
    return datagrams;
}

std::vector<char> objectFseq(int32_t frame) { return TuioPacketBuilder().fseq(objectProfile, frame).bytes(); }

class Bounds : public testing::Test {
protected:
    Bounds() {
        client.addTuioListener(&listener);
        feed(client, objectFrame(1, {1}, {{1, 7, 0.5f, 0.5f, 0}}));
    }

    TuioClient client{0};
    CountingListener listener;
};

}  // namespace

TEST_F(Bounds, SetsBeyondTheCapOfAFrameAreDroppedWithOneLineAndTheRestIsCommitted) {
    const long cap = 65536;
    for (int32_t frame : {2, 3}) {
        SCOPED_TRACE(frame);
        listener.updated = 0;
        testing::internal::CaptureStderr();
        for (const std::vector<char>& datagram : objectSets(1, cap + 1500)) feed(client, datagram);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "dropping /tuio/2Dobj set messages beyond 65536 in one frame\n");
        feed(client, objectFseq(frame));
        EXPECT_EQ(listener.updated, cap);
    }
    // A frame within the cap says nothing.
    testing::internal::CaptureStderr();
    for (const std::vector<char>& datagram : objectSets(1, 100)) feed(client, datagram);
    feed(client, objectFseq(4));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The cap covers a profile's pending frames of every source together, so
// that inventing sources does not multiply it.
TEST_F(Bounds, TheCapCoversEverySourceOfAProfileTogether) {
    for (const char* source : {"a", "b"})
        feed(client, TuioPacketBuilder()
                         .beginBundle()
                         .source(objectProfile, source)
                         .alive(objectProfile, {1})
                         .set(ObjectSet{1, 7, 0.5f, 0.5f, 0})
                         .fseq(objectProfile, 1)
                         .endBundle()
                         .bytes());
    listener.updated = 0;
    testing::internal::CaptureStderr();
    for (const std::vector<char>& datagram : objectSets(1, 40000, "a")) feed(client, datagram);
    for (const std::vector<char>& datagram : objectSets(1, 30000, "b")) feed(client, datagram);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "dropping /tuio/2Dobj set messages beyond 65536 in one frame\n");
    for (const char* source : {"a", "b"})
        feed(client, TuioPacketBuilder().beginBundle().source(objectProfile, source).fseq(objectProfile, 2).endBundle().bytes());
    EXPECT_EQ(listener.updated, 65536);
}

TEST_F(Bounds, StorageOfABurstIsGivenBackWithinAFewFrames) {
    // Short paths, so that what the object's path keeps does not count.
    struct RestoreLimit {
        ~RestoreLimit() { TuioContainer::setMaxPathLength(TuioContainer::defaultMaxPathLength); }
    } restore;
    TuioContainer::setMaxPathLength(16);
    for (int32_t frame = 2; frame < 5; ++frame) feed(client, objectFrame(frame, {1}, {{1, 7, 0.4f, 0.5f, 0}}));
    std::size_t steady = allocations::liveBytes();

    for (const std::vector<char>& datagram : objectSets(1, 60000)) feed(client, datagram);
    feed(client, objectFseq(5));
    std::size_t afterBurst = allocations::liveBytes();
    ASSERT_GT(afterBurst, steady + 1000000) << "the burst was expected to hold more than a megabyte";

    for (int32_t frame = 6; frame < 30; ++frame)
        feed(client, objectFrame(frame, {1}, {{1, 7, 0.1f * static_cast<float>(frame % 5), 0.5f, 0}}));
    EXPECT_LT(allocations::liveBytes(), steady + 100000);
    EXPECT_NE(client.getTuioObject(1), nullptr);
}

namespace {

// The numbering as a plain walk over the free cursors does it: the nearest
// one in freeing order, moving on only to a strictly nearer one.
class WalkedNumbering {
public:
    int32_t take(float x, float y, std::size_t tracked) {
        if (static_cast<int64_t>(tracked) <= maxId && !free.empty()) {
            auto nearest = free.begin();
            for (auto f = std::next(nearest); f != free.end(); ++f)
                if (f->getDistance(x, y) < nearest->getDistance(x, y)) nearest = f;
            int32_t id = nearest->id;
            free.erase(nearest);
            return id;
        }
        maxId = static_cast<int32_t>(tracked);
        return maxId;
    }
    void release(int32_t id, float x, float y, const std::vector<int32_t>& stillTracked) {
        if (id < maxId) {
            free.push_back({TuioPoint(TuioTime(), x, y), id});
            return;
        }
        maxId = -1;
        for (int32_t tracked : stillTracked) maxId = std::max(maxId, tracked);
        free.remove_if([this](const FreeId& f) { return f.id > maxId; });
    }

private:
    struct FreeId : TuioPoint {
        FreeId(const TuioPoint& p, int32_t i) : TuioPoint(p), id(i) {}
        int32_t id;
    };
    std::list<FreeId> free;
    int32_t maxId = -1;
};

struct Touch {
    int32_t sessionId;
    float x, y;
    int32_t cursorId = -1;
};

}  // namespace

// Bursts of a thousand new touches while hundreds of ids are free, on a
// coarse grid so that equally near free cursors are common, with a few
// touches at NaN and far off the surface.
TEST(BurstOfTouches, IsNumberedAsTheWalkOverTheFreeCursorsNumbersIt) {
    TuioClient client(0);
    CountingListener listener;
    client.addTuioListener(&listener);
    WalkedNumbering expected;
    std::mt19937 random(7);
    auto coordinate = [&random]() -> float {
        int pick = static_cast<int>(random() % 200);
        if (pick == 0) return std::nanf("");
        if (pick == 1) return 1e30f;
        return static_cast<float>(pick % 20) / 20;
    };

    std::vector<Touch> down;
    int32_t nextSession = 1;
    for (int32_t frame = 1; frame <= 8; ++frame) {
        SCOPED_TRACE(frame);
        // Lift about two in three of the touches, then land a thousand.
        std::vector<Touch> kept, lifted;
        for (const Touch& touch : down) (random() % 3 == 0 ? kept : lifted).push_back(touch);
        std::vector<Touch> landed;
        for (int i = 0; i < 1000; ++i) landed.push_back({nextSession++, coordinate(), coordinate()});

        std::vector<int32_t> alive;
        for (const Touch& touch : kept) alive.push_back(touch.sessionId);
        std::vector<CursorSet> sets;
        for (const Touch& touch : landed) {
            alive.push_back(touch.sessionId);
            sets.push_back({touch.sessionId, touch.x, touch.y});
        }
        TuioPacketBuilder builder(65536 * 2);
        builder.beginBundle().alive(cursorProfile, alive);
        for (const CursorSet& set : sets) builder.set(set);
        listener.cursorIds.clear();
        feed(client, builder.fseq(cursorProfile, frame).endBundle().bytes());

        // The client adds first, then removes the lifted touches in list order.
        std::size_t tracked = down.size();
        for (Touch& touch : landed) touch.cursorId = expected.take(touch.x, touch.y, tracked++);
        for (std::size_t i = 0; i < lifted.size(); ++i) {
            std::vector<int32_t> stillTracked;
            for (const Touch& touch : kept) stillTracked.push_back(touch.cursorId);
            for (const Touch& touch : landed) stillTracked.push_back(touch.cursorId);
            for (std::size_t j = i + 1; j < lifted.size(); ++j) stillTracked.push_back(lifted[j].cursorId);
            expected.release(lifted[i].cursorId, lifted[i].x, lifted[i].y, stillTracked);
        }

        std::vector<int32_t> expectedIds;
        for (const Touch& touch : landed) expectedIds.push_back(touch.cursorId);
        ASSERT_EQ(listener.cursorIds, expectedIds);
        down = kept;
        down.insert(down.end(), landed.begin(), landed.end());
    }
}

// A sender that makes many entities move makes each keep its full path, up
// to getMaxPathLength points each. Past the budget of their source, each
// that moves keeps its share of it, the newest points, and a line says so
// once; a latecomer's path still grows while the others give up points.
TEST(PathBudget, AHostileBurstOfMovingEntitiesIsHeldToItsSourcesBudgetWithOneLine) {
    ClientOptions options;
    options.port = 0;
    options.maxPathPointsPerSource = 1000;
    TuioClient client(options);
    const int entities = 50;
    auto frame = [&](int32_t number, int count, float x) {
        TuioPacketBuilder builder(65536);
        std::vector<int32_t> alive;
        for (int32_t id = 1; id <= count; ++id) alive.push_back(id);
        builder.beginBundle().alive(objectProfile, alive);
        for (int32_t id = 1; id <= count; ++id) builder.set(ObjectSet{id, id, x, 0.5f, 0});
        return builder.fseq(objectProfile, number).endBundle().bytes();
    };
    auto pathPoints = [&] {
        std::size_t total = 0;
        for (TuioObject* object : client.getTuioObjects()) total += object->getPathLength();
        return total;
    };

    testing::internal::CaptureStderr();
    for (int32_t number = 1; number <= 100; ++number) feed(client, frame(number, entities, 0.001f * float(number)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "keeping the paths of the /tuio/2Dobj entities of the default source to 1000 points together\n");
    ASSERT_EQ(client.getTuioObjects().size(), std::size_t(entities));
    EXPECT_EQ(pathPoints(), 1000u) << "without the budget, 50 paths of 100 points";
    for (TuioObject* object : client.getTuioObjects()) {
        EXPECT_EQ(object->getPathLength(), 20u);
        EXPECT_FLOAT_EQ(object->getPath().back().getX(), 0.1f) << "the newest point is kept";
    }

    testing::internal::CaptureStderr();
    for (int32_t number = 101; number <= 140; ++number)
        feed(client, frame(number, entities + 1, 0.001f * float(number)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "said once while it holds";
    EXPECT_LE(pathPoints(), 1001u);
    EXPECT_EQ(client.getTuioObject(entities + 1)->getPathLength(), 1000u / (entities + 1))
        << "the latecomer's path did not grow to its share";
}
