/*
 * Pins down how TuioTime stores, subtracts, converts and compares times as seconds plus
 * microseconds. The arithmetic tests build values from literals and expect exact results. The two
 * session tests read the running clock, so they check limits and order instead, and both call
 * initSession() before getSessionTime().
 */
#include <gtest/gtest.h>

#include "tuio/TuioTime.h"

using TUIO::TuioTime;

namespace {

struct Parts {
    int32_t seconds;
    int32_t micro;
};

void expectParts(TuioTime t, Parts p) {
    EXPECT_EQ(t.getSeconds(), p.seconds);
    EXPECT_EQ(t.getMicroseconds(), p.micro);
}

}  // namespace

// The microseconds of a difference stay within 0 to 999999 and the seconds carry the sign: 1s0 -
// 3s500000 gives -3s500000, which is -3000 + 500 = -2500 ms.
TEST(TuioTime, DifferenceBorrowsOnceFromTheSeconds) {
    struct Case {
        Parts a, b, result;
        int32_t millis;
    } cases[] = {
        {{3, 200000}, {1, 700000}, {1, 500000}, 1500},
        {{2, 0}, {2, 1}, {-1, 999999}, -1},
        {{5, 0}, {5, 0}, {0, 0}, 0},
        {{10, 999999}, {0, 0}, {10, 999999}, 10999},
        {{1, 0}, {3, 500000}, {-3, 500000}, -2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.seconds << "s" << c.a.micro << " - " << c.b.seconds << "s" << c.b.micro);
        TuioTime d = TuioTime(c.a.seconds, c.a.micro) - TuioTime(c.b.seconds, c.b.micro);
        expectParts(d, c.result);
        EXPECT_EQ(d.getTotalMilliseconds(), c.millis);
    }
}

TEST(TuioTime, TotalMillisecondsTruncatesTheMicroseconds) {
    EXPECT_EQ(TuioTime(1, 999999).getTotalMilliseconds(), 1999);
    EXPECT_EQ(TuioTime(0, 999).getTotalMilliseconds(), 0);
    EXPECT_EQ(TuioTime(0, 1000).getTotalMilliseconds(), 1);
    EXPECT_EQ(TuioTime(-1, -500000).getTotalMilliseconds(), -1500);
    // 2147483 * 1000 + 647 is the largest int32_t.
    EXPECT_EQ(TuioTime(2147483, 647000).getTotalMilliseconds(), 2147483647);
}

TEST(TuioTime, ConstructionFromMillisecondsKeepsTheSign) {
    expectParts(TuioTime(1500L), {1, 500000});
    expectParts(TuioTime(999L), {0, 999000});
    expectParts(TuioTime(0L), {0, 0});
    // Both fields take the sign here, whereas a subtraction would give -2s500000 for the same
    // -1500 ms.
    expectParts(TuioTime(-1500L), {-1, -500000});
    expectParts(TuioTime(), {0, 0});
}

TEST(TuioTime, EqualityComparesTheStoredFields) {
    EXPECT_TRUE(TuioTime(1, 500000) == TuioTime(1, 500000));
    EXPECT_FALSE(TuioTime(1, 500000) != TuioTime(1, 500000));
    EXPECT_TRUE(TuioTime(1, 500000) != TuioTime(1, 500001));
    EXPECT_TRUE(TuioTime(1, 500000) != TuioTime(2, 500000));
    // Both amount to 1.5 s yet differ, because 1500000 microseconds are not carried into the
    // seconds.
    EXPECT_FALSE(TuioTime(0, 1500000) == TuioTime(1, 500000));
}

TEST(TuioTime, SessionTimeStartsNearZeroAfterInitSession) {
    TuioTime before = TuioTime::getSystemTime();
    TuioTime::initSession();
    TuioTime session = TuioTime::getSessionTime();
    TuioTime after = TuioTime::getSystemTime();

    EXPECT_EQ(session.getSeconds(), 0);
    EXPECT_GE(session.getMicroseconds(), 0);
    EXPECT_LT(session.getMicroseconds(), 100000);

    TuioTime start = TuioTime::getStartTime();
    // A difference negative by even one microsecond has -1 seconds, so checking the seconds alone
    // proves the order.
    EXPECT_GE((start - before).getSeconds(), 0);
    EXPECT_GE((after - start).getSeconds(), 0);
}

TEST(TuioTime, SessionTimeAdvancesWithTheWallClock) {
    TuioTime::initSession();
    TuioTime first = TuioTime::getSessionTime();
    TuioTime second = TuioTime::getSessionTime();
    EXPECT_GE((second - first).getSeconds(), 0);
    EXPECT_GE(second.getMicroseconds(), 0);
    EXPECT_LT(second.getMicroseconds(), 1000000);
}
