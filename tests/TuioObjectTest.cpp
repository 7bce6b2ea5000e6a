/*
 * Checks how a tracked object's angle, rotation speed, rotation acceleration and state follow from
 * its updates. Where speeds are derived, the times are passed in explicitly, so the expected
 * values come from a known interval and not from the clock. An update either works out the motion
 * values from the difference to the previous one or takes them as given, and stop brings the
 * speeds to zero over the interval. The state depends on motion and rotation together.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tuio/TuioObject.h"

using namespace TUIO;

namespace {

const double pi = 3.141592653589793;

TuioTime ms(long millis) { return TuioTime(millis); }

}  // namespace

TEST(TuioObject, StartsAddedAtRestWithItsSymbolAndAngle) {
    TuioObject o(5, 7, 0.2f, 0.3f, 1.0f);
    EXPECT_EQ(o.getSymbolID(), 7);
    EXPECT_EQ(o.getSessionID(), 5);
    EXPECT_EQ(o.getAngle(), 1.0f);
    EXPECT_EQ(o.getRotationSpeed(), 0);
    EXPECT_EQ(o.getRotationAccel(), 0);
    EXPECT_EQ(o.getTuioState(), Added);
    EXPECT_FALSE(o.isMoving());
}

TEST(TuioObject, RotationSpeedIsTheShortestTurnInTurnsPerSecond) {
    // A difference of more than three quarters of a turn is wrapped by one full turn. From 0 to
    // 1.4 pi is 0.7 turns and stays, while 1.6 pi is 0.8 turns and becomes -0.2. From 6.2 to 0.1
    // the raw -6.1 gains 2 pi, which gives about 0.029 turns per second.
    struct Case {
        float from, to;
        long millis;
        double turnsPerSecond;
    } cases[] = {
        {0, float(pi / 2), 500, 0.5},
        {float(pi / 2), 0, 1000, -0.25},
        {6.2f, 0.1f, 1000, (0.1 - 6.2 + 2 * pi) / (2 * pi)},   // across the seam, forwards
        {0.1f, 6.2f, 1000, (6.2 - 0.1 - 2 * pi) / (2 * pi)},   // across the seam, backwards
        {0, float(1.4 * pi), 1000, 0.7},                       // under three quarters: not wrapped
        {0, float(1.6 * pi), 1000, -0.2},                      // over three quarters: the short way
        {1, 1, 250, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        TuioObject o(ms(0), 1, 3, 0.5f, 0.5f, c.from);
        o.update(ms(c.millis), 0.5f, 0.5f, c.to);
        EXPECT_EQ(o.getAngle(), c.to);
        EXPECT_NEAR(o.getRotationSpeed(), c.turnsPerSecond, 1e-5);
        // The object starts at rest, so the acceleration is the new speed over the interval: 0.5
        // turns per second reached in 0.5 s give 1.0.
        EXPECT_NEAR(o.getRotationAccel(), c.turnsPerSecond / (c.millis / 1000.0), 1e-4);
    }
}

TEST(TuioObject, TurningInPlaceIsRotatingAndCountsAsMoving) {
    TuioObject o(ms(0), 1, 3, 0.5f, 0.5f, 0);
    o.update(ms(500), 0.5f, 0.5f, 1.0f);
    EXPECT_EQ(o.getTuioState(), Rotating);
    EXPECT_TRUE(o.isMoving());
    EXPECT_GT(o.getRotationSpeed(), 0);
}

TEST(TuioObject, KeepingPositionAndAngleIsStopped) {
    TuioObject o(ms(0), 1, 3, 0.5f, 0.5f, 2.0f);
    o.update(ms(500), 0.5f, 0.5f, 2.0f);
    EXPECT_EQ(o.getRotationSpeed(), 0);
    EXPECT_EQ(o.getRotationAccel(), 0);
    EXPECT_EQ(o.getTuioState(), Stopped);
    EXPECT_FALSE(o.isMoving());
}

// The sign of the motion acceleration decides first; rotation counts only if motion alone would
// leave the object Stopped. NaN compares unequal to zero, so it also gives Rotating.
TEST(TuioObject, GivenRotationAccelerationTurnsOnlyAMotionStoppedObjectRotating) {
    struct Case {
        float xs, motionAccel, rotationAccel;
        int state;
    } cases[] = {
        {0, 0, 0, Stopped},
        {0, 0, 0.5f, Rotating},
        {0, 0, -0.5f, Rotating},
        {0.1f, 0.3f, 0.5f, Accelerating},
        {0.1f, -0.3f, 0.5f, Decelerating},
        {0, 0, std::nanf(""), Rotating},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.motionAccel << ", " << c.rotationAccel);
        TuioObject timed(ms(0), 1, 3, 0.5f, 0.5f, 0);
        timed.update(ms(100), 0.5f, 0.5f, 1.0f, c.xs, 0, 0.2f, c.motionAccel, c.rotationAccel);
        EXPECT_EQ(timed.getTuioState(), c.state);
        EXPECT_EQ(timed.getAngle(), 1.0f);
        EXPECT_EQ(timed.getRotationSpeed(), 0.2f);
        EXPECT_EQ(timed.getPath().size(), 2u);

        // The overload without a time takes over the values but adds no path point and leaves the
        // object's time alone.
        TuioObject untimed(ms(0), 1, 3, 0.5f, 0.5f, 0);
        untimed.update(0.5f, 0.5f, 1.0f, c.xs, 0, 0.2f, c.motionAccel, c.rotationAccel);
        EXPECT_EQ(untimed.getTuioState(), c.state);
        EXPECT_EQ(untimed.getPath().size(), 1u);
        EXPECT_TRUE(untimed.getTuioTime() == ms(0));
    }
}

TEST(TuioObject, StopTakesMotionAndRotationAwayOverTheInterval) {
    TuioObject moving(ms(0), 1, 3, 0.5f, 0.5f, 0);
    moving.update(ms(500), 0.6f, 0.5f, 0);
    moving.stop(ms(1000));
    EXPECT_EQ(moving.getTuioState(), Decelerating);
    EXPECT_EQ(moving.getMotionSpeed(), 0);

    TuioObject turning(ms(0), 2, 3, 0.5f, 0.5f, 0);
    turning.update(ms(500), 0.5f, 0.5f, 1.0f);
    turning.stop(ms(1000));
    // The speed is already 0, but the acceleration of about -0.64 keeps the state at Rotating. The
    // second stop starts from speed 0, so the acceleration becomes 0 too.
    EXPECT_EQ(turning.getTuioState(), Rotating);
    EXPECT_EQ(turning.getRotationSpeed(), 0);
    EXPECT_LT(turning.getRotationAccel(), 0);
    EXPECT_EQ(turning.getAngle(), 1.0f);

    turning.stop(ms(1500));
    EXPECT_EQ(turning.getTuioState(), Stopped);
    EXPECT_FALSE(turning.isMoving());
}

TEST(TuioObject, UpdateWithoutElapsedTimeKeepsTheRotationValues) {
    TuioObject o(ms(0), 1, 3, 0.5f, 0.5f, 0);
    o.update(ms(500), 0.5f, 0.5f, float(pi / 2));  // 0.5 turns per second
    // The interval is zero, so a new speed would need a division by zero. The angle and a path
    // point are still taken, while the speed and the acceleration of 0.5 / 0.5 s = 1.0 carry over.
    o.update(ms(500), 0.5f, 0.5f, float(pi));
    EXPECT_EQ(o.getAngle(), float(pi));
    EXPECT_NEAR(o.getRotationSpeed(), 0.5, 1e-5);
    EXPECT_NEAR(o.getRotationAccel(), 1.0, 1e-5);
    EXPECT_TRUE(std::isfinite(o.getMotionAccel()));
    EXPECT_EQ(o.getTuioState(), Rotating);
    EXPECT_EQ(o.getPath().size(), 3u);
}
