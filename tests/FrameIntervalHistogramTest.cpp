/*
 * Checks how FrameIntervalHistogram sorts intervals in microseconds into buckets and reads
 * percentiles from them in milliseconds. The first three tests pin down the mapping between
 * interval and bucket, which the rest relies on; the next three fill histograms through
 * intervalsOf or leave them empty and ask for percentiles. The last two subtract an earlier state
 * of a count from a later one with since, which needs both to come from the same stream of
 * intervals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "tuio/FrameIntervalHistogram.h"

using TUIO::FrameIntervalHistogram;

namespace {

const std::size_t lastBucket = FrameIntervalHistogram::bucketCount - 1;

// Takes pairs of an interval and how often to add it: {{16667, 98}, {100000, 2}} gives 100
// intervals.
FrameIntervalHistogram intervalsOf(std::initializer_list<std::pair<int64_t, int>> runs) {
    FrameIntervalHistogram histogram;
    for (auto [micros, times] : runs)
        for (int i = 0; i < times; ++i) histogram.add(micros);
    return histogram;
}

}  // namespace

TEST(FrameIntervalHistogram, EachIntervalFallsIntoTheBucketThatSpansIt) {
    for (int64_t micros : {64, 65, 127, 128, 129, 1000, 4167, 16667, 17900, 33333, 100000, 999999, 5000000,
                           10000000, (1 << 24) - 1}) {
        std::size_t bucket = FrameIntervalHistogram::bucketOf(micros);
        ASSERT_GT(bucket, 0u) << micros;
        ASSERT_LT(bucket, lastBucket) << micros;
        int64_t start = FrameIntervalHistogram::bucketStart(bucket), end = FrameIntervalHistogram::bucketStart(bucket + 1);
        EXPECT_LE(start, micros);
        EXPECT_GT(end, micros);
        // A bucket spans at most 1/64 of its intervals.
        EXPECT_LE(double(end - start) / double(start), 1.0 / 64) << micros;
    }
}

TEST(FrameIntervalHistogram, BucketsFollowEachOtherWithoutGapsOrOverlap) {
    // The first and the last microsecond of a bucket both map back to it, and its successor starts
    // right after, so no value is left out or claimed twice.
    for (std::size_t bucket = 1; bucket < lastBucket; ++bucket) {
        ASSERT_LT(FrameIntervalHistogram::bucketStart(bucket), FrameIntervalHistogram::bucketStart(bucket + 1));
        ASSERT_EQ(FrameIntervalHistogram::bucketOf(FrameIntervalHistogram::bucketStart(bucket)), bucket);
        ASSERT_EQ(FrameIntervalHistogram::bucketOf(FrameIntervalHistogram::bucketStart(bucket + 1) - 1), bucket);
    }
}

TEST(FrameIntervalHistogram, IntervalsOutsideTheRangeFallIntoTheEndBuckets) {
    // An hour, 3600000000 us, is too large for a signed 32-bit integer, so narrowing the interval
    // to int would put it below zero and into bucket 0.
    struct Case {
        int64_t micros;
        std::size_t bucket;
    } cases[] = {
        {0, 0}, {63, 0}, {-5, 0}, {INT64_MIN, 0}, {1 << 24, lastBucket}, {3600000000, lastBucket}, {INT64_MAX, lastBucket},
    };
    for (const Case& c : cases) EXPECT_EQ(FrameIntervalHistogram::bucketOf(c.micros), c.bucket) << c.micros;
}

// The results fit a rank of q times the count, rounded up: 0.99 of 100 intervals is the 99th in
// order, so one stutter is not reached and two are. For 0 the first interval is read.
TEST(FrameIntervalHistogram, PercentilesAreReadFromTheSortedIntervals) {
    struct Case {
        const char* name;
        FrameIntervalHistogram histogram;
        double q, millis;
    } cases[] = {
        {"one interval", intervalsOf({{16667, 1}}), 0.5, 16.667},
        {"a steady 60 fps", intervalsOf({{16667, 100}}), 0.99, 16.667},
        {"the median of an odd count", intervalsOf({{10000, 2}, {20000, 1}}), 0.5, 10.0},
        {"the median of an even count is the lower middle", intervalsOf({{10000, 2}, {20000, 2}}), 0.5, 10.0},
        {"one stutter in a hundred stays above p99", intervalsOf({{16667, 99}, {100000, 1}}), 0.99, 16.667},
        {"two stutters in a hundred reach p99", intervalsOf({{16667, 98}, {100000, 2}}), 0.99, 100.0},
        {"the largest", intervalsOf({{16667, 99}, {100000, 1}}), 1.0, 100.0},
        {"the smallest", intervalsOf({{16667, 99}, {5000, 1}}), 0.0, 5.0},
        {"a steady 30 fps", intervalsOf({{33333, 30}}), 0.5, 33.333},
        {"a second", intervalsOf({{1000000, 3}}), 0.5, 1000.0},
        {"beyond the last bound", intervalsOf({{20000000, 3}}), 0.5, 20000.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.histogram.percentileMillis(c.q), c.millis) << c.name;
}

TEST(FrameIntervalHistogram, APercentileIsTheMeanOfItsBucket) {
    // 16 400 and 16 600 us share the bucket from 16 384 to 16 640 us.
    ASSERT_EQ(FrameIntervalHistogram::bucketOf(16400), FrameIntervalHistogram::bucketOf(16600));
    // The mean of the two is 16500 us, which neither interval equals.
    EXPECT_DOUBLE_EQ(intervalsOf({{16400, 1}, {16600, 1}}).percentileMillis(0.99), 16.5);
    // What is no interval (a clock set back) counts, but as 0.
    EXPECT_DOUBLE_EQ(intervalsOf({{-500, 1}, {0, 1}}).percentileMillis(0.5), 0.0);
}

TEST(FrameIntervalHistogram, AnEmptyHistogramHasNoPercentile) {
    EXPECT_TRUE(std::isnan(FrameIntervalHistogram().percentileMillis(0.5)));
    EXPECT_EQ(FrameIntervalHistogram().total(), 0u);
}

TEST(FrameIntervalHistogram, TheDifferenceOfTwoCountsOfOneStreamHoldsWhatCameBetween) {
    FrameIntervalHistogram earlier = intervalsOf({{16667, 50}, {33333, 1}});
    FrameIntervalHistogram later = earlier;
    for (int i = 0; i < 10; ++i) later.add(100000);
    later.add(16667);
    FrameIntervalHistogram between = later.since(earlier);
    EXPECT_EQ(between.total(), 11u);
    EXPECT_EQ(between.count(FrameIntervalHistogram::bucketOf(100000)), 10u);
    EXPECT_EQ(between.count(FrameIntervalHistogram::bucketOf(16667)), 1u);
    EXPECT_DOUBLE_EQ(between.percentileMillis(0.5), 100.0);
    // Of the 11 intervals, 0.05 asks for the first, the single 16667, while 0.5 asks for the
    // sixth, one of the ten at 100000.
    EXPECT_DOUBLE_EQ(between.percentileMillis(0.05), 16.667);
}

TEST(FrameIntervalHistogram, TheDifferenceIsRightAcrossACountThatWrapped) {
    FrameIntervalHistogram earlier, later;
    std::size_t bucket = FrameIntervalHistogram::bucketOf(16667);
    // Sets the bucket directly, as reaching this count with add would take over four billion
    // calls. From 0xfffffffe to 3 in 32 bits is 5 steps, and 84335 - 1000 is 83335, or 5 times
    // 16667.
    earlier.setBucket(bucket, 0xfffffffeu, 1000);
    later.setBucket(bucket, 3, 84335);
    EXPECT_EQ(later.since(earlier).count(bucket), 5u);
    EXPECT_EQ(later.since(earlier).sumMicros(bucket), 83335u);
}
