/*
 * Checks how a TuioContainer turns positions and times into speed, acceleration, a state and a
 * path. The tests pass the times in themselves, so the expected speeds are fixed numbers; the
 * position test alone depends on the session clock. Updates derive the motion, take it as given,
 * or copy it from another container, and differ in what they do to the time and the path. The path
 * limit is shared by the containers, so the last test puts it back when it ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/AllocationCounter.h"
#include "tuio/TuioContainer.h"
#include "tuio/TuioCursor.h"

using namespace TUIO;

namespace {

TuioTime ms(long millis) { return TuioTime(millis); }

void expectMotion(const TuioContainer& c, float xs, float ys, float speed, float accel, int state) {
    EXPECT_NEAR(c.getXSpeed(), xs, 1e-5);
    EXPECT_NEAR(c.getYSpeed(), ys, 1e-5);
    EXPECT_NEAR(c.getMotionSpeed(), speed, 1e-5);
    EXPECT_NEAR(c.getMotionAccel(), accel, 1e-5);
    EXPECT_EQ(c.getTuioState(), state);
}

}  // namespace

TEST(TuioContainer, StartsAddedAtRestWithOnePathPoint) {
    TuioContainer c(ms(250), 12, 0.5f, 0.5f);
    EXPECT_EQ(c.getSessionID(), 12);
    expectMotion(c, 0, 0, 0, 0, Added);
    EXPECT_FALSE(c.isMoving());
    std::list<TuioPoint> path = c.getPath();
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path.front().getX(), 0.5f);
    EXPECT_EQ(path.front().getY(), 0.5f);
    EXPECT_TRUE(path.front().getTuioTime() == c.getTuioTime());
    EXPECT_TRUE(path.front().getStartTime() == c.getTuioTime());
}

TEST(TuioContainer, TimedUpdatesDeriveSpeedAccelerationAndState) {
    struct Step {
        long millis;
        float x, y;
        float xSpeed, ySpeed, speed, accel;
        int state;
    } steps[] = {
        {500, 0.6f, 0.5f, 0.2f, 0, 0.2f, 0.4f, Accelerating},
        {1000, 0.6f, 0.5f, 0, 0, 0, -0.4f, Decelerating},
        {1500, 0.6f, 0.5f, 0, 0, 0, 0, Stopped},
        {2000, 0.6f, 0.8f, 0, 0.6f, 0.6f, 1.2f, Accelerating},
        {2250, 0.6f, 0.8f, 0, 0, 0, -2.4f, Decelerating},
    };
    TuioContainer c(ms(0), 1, 0.5f, 0.5f);
    size_t points = 1;
    // Speed is distance over elapsed time, and acceleration the change of speed over it: 0.1 in
    // 0.5 s gives 0.2, and gaining 0.2 in 0.5 s gives 0.4. The last step takes 0.25 s, so falling
    // from 0.6 to 0 gives -2.4. One container runs through the steps, so each row builds on the
    // one before.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.millis);
        c.update(ms(s.millis), s.x, s.y);
        expectMotion(c, s.xSpeed, s.ySpeed, s.speed, s.accel, s.state);
        EXPECT_TRUE(c.getTuioTime() == ms(s.millis));
        EXPECT_EQ(c.getPath().size(), ++points);
        EXPECT_EQ(c.getPath().back().getY(), s.y);
    }
}

TEST(TuioContainer, UpdateWithoutElapsedTimeKeepsTheMotionValues) {
    // dt is 0 (same time, or less than a millisecond later) or negative.
    for (TuioTime later : {ms(500), TuioTime(0, 500900), ms(100)}) {
        TuioContainer c(ms(0), 1, 0.5f, 0.5f);
        c.update(ms(500), 0.6f, 0.5f);  // 0.2 per second, accelerating
        // There is no elapsed time to divide by: it is 0 ms, 500.9 cut to 500 and so 0 again, or
        // -400 ms. Position, time and path still take the new values, even when the time runs
        // back.
        c.update(later, 0.9f, 0.1f);
        expectMotion(c, 0.2f, 0, 0.2f, 0.4f, Accelerating);
        EXPECT_TRUE(std::isfinite(c.getMotionSpeed()));
        EXPECT_EQ(c.getX(), 0.9f);
        EXPECT_EQ(c.getY(), 0.1f);
        EXPECT_TRUE(c.getTuioTime() == later);
        ASSERT_EQ(c.getPath().size(), 3u);
        EXPECT_TRUE(c.getPath().back().getTuioTime() == later);
    }
}

TEST(TuioContainer, UpdateWithoutElapsedTimeOnARestingContainerStopsIt) {
    TuioContainer c(ms(0), 1, 0.5f, 0.5f);
    c.update(ms(0), 0.7f, 0.7f);
    // The position jumped by 0.2 on both axes, but speed and acceleration stay 0, and an
    // acceleration of 0 gives Stopped.
    expectMotion(c, 0, 0, 0, 0, Stopped);
    EXPECT_EQ(c.getPath().size(), 2u);
}

TEST(TuioContainer, GivenValuesSetSpeedFromVelocityAndStateFromAcceleration) {
    struct Case {
        float xs, ys, accel;
        float speed;
        int state;
    } cases[] = {
        {0.3f, 0.4f, 0, 0.5f, Stopped},
        {0.3f, 0.4f, 1.5f, 0.5f, Accelerating},
        {-0.6f, 0.8f, -2, 1.0f, Decelerating},
        {0, 0, std::numeric_limits<float>::quiet_NaN(), 0, Stopped},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.accel);
        TuioContainer c(ms(0), 1, 0.5f, 0.5f);
        // Speed is the length of the given velocity, so 0.3 and 0.4 give 0.5. The state follows
        // the sign of the acceleration alone, so a container with speed can be Stopped. NaN is
        // neither above nor below 0 and ends up Stopped as well.
        c.update(ms(100), 0.2f, 0.3f, k.xs, k.ys, k.accel);
        EXPECT_NEAR(c.getMotionSpeed(), k.speed, 1e-6);
        EXPECT_EQ(c.getTuioState(), k.state);
        EXPECT_EQ(c.getPath().size(), 2u);
        EXPECT_TRUE(c.getTuioTime() == ms(100));
    }
}

TEST(TuioContainer, UntimedUpdateMovesTheLastPathPointUnderItsOldTime) {
    TuioContainer c(ms(300), 1, 0.5f, 0.5f);
    c.update(0.1f, 0.2f, 0.3f, 0.4f, 0);
    EXPECT_NEAR(c.getMotionSpeed(), 0.5f, 1e-6);
    EXPECT_EQ(c.getTuioState(), Stopped);
    EXPECT_TRUE(c.getTuioTime() == ms(300));
    std::list<TuioPoint> path = c.getPath();
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path.back().getX(), 0.1f);
    EXPECT_EQ(path.back().getY(), 0.2f);
    EXPECT_TRUE(path.back().getTuioTime() == ms(300));
}

TEST(TuioContainer, CopyUpdateTakesMotionButKeepsItsOwnTime) {
    TuioContainer source(ms(0), 2, 0.5f, 0.5f);
    source.update(ms(900), 0.1f, 0.9f, 0.25f, -0.5f, -1);
    TuioContainer c(ms(100), 1, 0.5f, 0.5f);
    c.update(&source);

    EXPECT_EQ(c.getX(), 0.1f);
    EXPECT_EQ(c.getY(), 0.9f);
    expectMotion(c, 0.25f, -0.5f, source.getMotionSpeed(), -1, Decelerating);
    EXPECT_TRUE(c.getTuioTime() == ms(100));
    ASSERT_EQ(c.getPath().size(), 2u);
    // The new point carries the source's time, 900, while the container itself stays at 100, so
    // the two disagree after a copy.
    EXPECT_TRUE(c.getPath().back().getTuioTime() == ms(900));
    EXPECT_EQ(c.getSessionID(), 1);
}

TEST(TuioContainer, RemoveMarksTheStateAndTimeOnly) {
    TuioContainer c(ms(0), 1, 0.5f, 0.5f);
    c.update(ms(500), 0.6f, 0.5f);
    c.remove(ms(800));
    EXPECT_EQ(c.getTuioState(), Removed);
    EXPECT_TRUE(c.getTuioTime() == ms(800));
    EXPECT_EQ(c.getX(), 0.6f);
    EXPECT_NEAR(c.getMotionSpeed(), 0.2f, 1e-6);
    EXPECT_EQ(c.getPath().size(), 2u);
    EXPECT_FALSE(c.isMoving());
}

TEST(TuioContainer, StopDeceleratesThenStops) {
    TuioCursor c(ms(0), 13, 0, 0.5f, 0.5f);
    c.update(ms(500), 0.6f, 0.5f);
    EXPECT_TRUE(c.isMoving());
    // stop() acts like an update at the current position: speed falls from 0.2 to 0, which gives
    // Decelerating. The second call finds no change of speed and gives Stopped. Both add a path
    // point, hence four in the end.
    c.stop(ms(1000));
    EXPECT_EQ(c.getTuioState(), Decelerating);
    EXPECT_TRUE(c.isMoving());
    EXPECT_EQ(c.getMotionSpeed(), 0);
    c.stop(ms(1500));
    EXPECT_EQ(c.getTuioState(), Stopped);
    EXPECT_FALSE(c.isMoving());
    EXPECT_EQ(c.getPath().size(), 4u);
}

TEST(TuioContainer, PositionCarriesTheSessionTimeOfTheCall) {
    TuioTime::initSession();
    // A start time of -50 s cannot be mistaken for the session time, which is still below one
    // second right after initSession().
    TuioContainer c(TuioTime(-50, 0), 1, 0.25f, 0.75f);
    TuioPoint p = c.getPosition();
    EXPECT_EQ(p.getX(), 0.25f);
    EXPECT_EQ(p.getY(), 0.75f);
    EXPECT_EQ(p.getTuioTime().getSeconds(), 0);
    EXPECT_TRUE(p.getTuioTime() == p.getStartTime());
}

TEST(TuioCursor, StartsWithItsCursorIdAddedAndOnePathPoint) {
    TuioCursor c(ms(0), 13, 0, 0.5f, 0.5f);
    EXPECT_EQ(c.getCursorID(), 0);
    EXPECT_EQ(c.getSessionID(), 13);
    EXPECT_EQ(c.getTuioState(), Added);
    EXPECT_EQ(c.getPath().size(), 1u);
}

TEST(TuioPoint, DistanceIsEuclidean) {
    TuioPoint p(ms(0), 0.5f, 1.5f);
    EXPECT_FLOAT_EQ(p.getDistance(0.5f, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(p.getDistance(0.2f, 1.1f), 0.5f);
    EXPECT_FLOAT_EQ(p.getDistance(0.5f, 1.5f), 0.0f);
}

// A path stops growing at the limit: each further point reuses the oldest
// point's node, so an update of a full path allocates nothing; 0 lifts the
// limit again.
TEST(TuioContainerPath, KeepsTheMostRecentPointsUpToTheLimitAndReusesTheOldestNode) {
    // The limit is restored in a destructor because a failing ASSERT returns from the test early.
    struct RestoreLimit {
        ~RestoreLimit() { TuioContainer::setMaxPathLength(TuioContainer::defaultMaxPathLength); }
    } restore;
    EXPECT_EQ(TuioContainer::getMaxPathLength(), 4096u);
    TuioContainer::setMaxPathLength(8);
    TuioContainer c(ms(0), 1, 0, 0.5f);
    // The start point and seven updates fill the path to 8 before the counting begins.
    for (long step = 1; step < 8; ++step) c.update(ms(step * 10), 0.01f * step, 0.5f);
    ASSERT_EQ(c.getPath().size(), 8u);

    std::size_t before = allocations::count();
    // Both timed forms of update run in turn, at step * 10 and five milliseconds later. The last
    // two points are at 390 and 395, so the eight newest run from 360 to 395.
    for (long step = 8; step < 40; ++step) {
        c.update(ms(step * 10), 0.01f * step, 0.5f);
        c.update(ms(step * 10 + 5), 0.01f * step, 0.5f, 0.1f, 0, 0);
    }
    EXPECT_EQ(allocations::count(), before);

    std::list<TuioPoint> path = c.getPath();
    ASSERT_EQ(path.size(), 8u);
    long millis = 360;  // the oldest kept point, oldest first, five milliseconds apart
    for (const TuioPoint& point : path) {
        EXPECT_TRUE(point.getTuioTime() == ms(millis)) << point.getTuioTime().getTotalMilliseconds();
        millis += 5;
    }

    TuioContainer::setMaxPathLength(0);
    for (long step = 40; step < 60; ++step) c.update(ms(step * 10), 0.01f * step, 0.5f);
    // The eight points kept so far and 20 new ones make 28.
    EXPECT_EQ(c.getPath().size(), 28u);
}
