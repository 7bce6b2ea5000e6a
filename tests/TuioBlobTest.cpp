/*
 * Checks how a blob's speeds, accelerations, state and path follow from its updates. The blobs
 * start at time zero, and later updates either leave the speeds to be derived from the time and
 * distance passed or bring them along ready-made. Expected values are therefore worked out from
 * the gap between the times handed in.
 */
#include <gtest/gtest.h>

#include "tuio/TuioBlob.h"

using namespace TUIO;

namespace {

const double pi = 3.141592653589793;

TuioTime ms(long millis) { return TuioTime(millis); }

}  // namespace

TEST(TuioBlob, StartsAddedAtRestWithItsShape) {
    TuioBlob b(ms(0), 9, 2, 0.4f, 0.6f, 0.5f, 0.2f, 0.1f, 0.015f);
    EXPECT_EQ(b.getSessionID(), 9);
    EXPECT_EQ(b.getBlobID(), 2);
    EXPECT_EQ(b.getAngle(), 0.5f);
    EXPECT_EQ(b.getWidth(), 0.2f);
    EXPECT_EQ(b.getHeight(), 0.1f);
    EXPECT_EQ(b.getArea(), 0.015f);
    EXPECT_EQ(b.getRotationSpeed(), 0);
    EXPECT_EQ(b.getTuioState(), Added);
    EXPECT_FALSE(b.isMoving());
}

// A blob moves and turns by the rules objects follow, and takes its new size.
TEST(TuioBlob, DerivedUpdateMovesTurnsAndResizes) {
    TuioBlob b(ms(0), 1, 0, 0.5f, 0.5f, 0, 0.2f, 0.2f, 0.04f);
    // Moving 0.1 in half a second gives an x speed of 0.2. The turning speed rises from 0 to 0.5
    // within the same half second, hence the acceleration of 1.0.
    b.update(ms(500), 0.6f, 0.5f, float(pi / 2), 0.3f, 0.1f, 0.03f);
    EXPECT_NEAR(b.getXSpeed(), 0.2, 1e-5);
    EXPECT_NEAR(b.getRotationSpeed(), 0.5, 1e-5);  // a quarter turn in half a second
    EXPECT_NEAR(b.getRotationAccel(), 1.0, 1e-5);
    EXPECT_EQ(b.getWidth(), 0.3f);
    EXPECT_EQ(b.getHeight(), 0.1f);
    EXPECT_EQ(b.getArea(), 0.03f);
    EXPECT_EQ(b.getTuioState(), Accelerating);
    EXPECT_EQ(b.getPath().size(), 2u);
}

TEST(TuioBlob, TurningInPlaceIsRotatingAndStopEndsIt) {
    TuioBlob b(ms(0), 1, 0, 0.5f, 0.5f, 0, 0.2f, 0.2f, 0.04f);
    b.update(ms(1000), 0.5f, 0.5f, 1.0f, 0.2f, 0.2f, 0.04f);
    EXPECT_EQ(b.getTuioState(), Rotating);
    EXPECT_TRUE(b.isMoving());
    b.stop(ms(2000));
    b.stop(ms(3000));
    EXPECT_EQ(b.getTuioState(), Stopped);
    EXPECT_EQ(b.getAngle(), 1.0f);
    EXPECT_EQ(b.getWidth(), 0.2f);
}

TEST(TuioBlob, GivenValuesAreTakenAsSent) {
    TuioBlob b(ms(0), 1, 0, 0.5f, 0.5f, 0, 0.2f, 0.2f, 0.04f);
    // Derived from the positions, the x speed would be -4; the sent 0.3 and 0.4 count instead and
    // combine to a motion speed of 0.5.
    b.update(ms(100), 0.1f, 0.2f, 3.0f, 0.5f, 0.4f, 0.2f, 0.3f, 0.4f, 0.25f, 0, 0.5f);
    EXPECT_EQ(b.getAngle(), 3.0f);
    EXPECT_EQ(b.getWidth(), 0.5f);
    EXPECT_FLOAT_EQ(b.getMotionSpeed(), 0.5f);
    EXPECT_EQ(b.getRotationSpeed(), 0.25f);
    EXPECT_EQ(b.getRotationAccel(), 0.5f);
    EXPECT_EQ(b.getTuioState(), Rotating);  // motion stopped, rotation changing
    // Without a time, the update keeps the 100 ms of the one before and adds no point to the path.
    b.update(0.2f, 0.2f, 3.1f, 0.6f, 0.4f, 0.2f, 0, 0, 0, 0, 0);
    EXPECT_EQ(b.getTuioTime(), ms(100));
    EXPECT_EQ(b.getPath().size(), 2u);
    EXPECT_EQ(b.getTuioState(), Stopped);
}
