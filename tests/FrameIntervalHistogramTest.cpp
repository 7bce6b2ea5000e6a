#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tuio/FrameIntervalHistogram.h"

using TUIO::FrameIntervalHistogram;

namespace {

const std::size_t lastBucket = FrameIntervalHistogram::bucketCount - 1;

FrameIntervalHistogram intervalsOf(std::initializer_list<std::pair<double, int>> runs) {
    FrameIntervalHistogram histogram;
    for (auto [micros, times] : runs)
        for (int i = 0; i < times; ++i) histogram.add(micros);
    return histogram;
}

}  // namespace

TEST(FrameIntervalHistogram, AnIntervalFromATenthOfAMillisecondToTenSecondsReadsBackWithinHalfAPercent) {
    for (double micros : {100.0, 101.0, 999.0, 1000.0, 4166.7, 16666.7, 17900.0, 33333.3, 100000.0, 999999.0,
                          5000000.0, 9900000.0}) {
        std::size_t bucket = FrameIntervalHistogram::bucketOf(micros);
        EXPECT_GT(bucket, 0u) << micros;
        EXPECT_LT(bucket, lastBucket) << micros;
        EXPECT_NEAR(FrameIntervalHistogram::bucketMicros(bucket), micros, micros * 0.005) << micros;
    }
}

TEST(FrameIntervalHistogram, IntervalsOutsideTheRangeFallIntoTheEndBuckets) {
    struct Case {
        double micros;
        std::size_t bucket;
    } cases[] = {
        {0, 0},
        {99.9, 0},
        {-5, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {1.1e7, lastBucket},
        {3600e6, lastBucket},
        {std::numeric_limits<double>::infinity(), lastBucket},
    };
    for (const Case& c : cases) EXPECT_EQ(FrameIntervalHistogram::bucketOf(c.micros), c.bucket) << c.micros;
}

TEST(FrameIntervalHistogram, NeighbouringBucketsGrowByOnePercent) {
    for (std::size_t bucket : {std::size_t(1), std::size_t(400), lastBucket - 2}) {
        double ratio = FrameIntervalHistogram::bucketMicros(bucket + 1) / FrameIntervalHistogram::bucketMicros(bucket);
        EXPECT_NEAR(ratio, FrameIntervalHistogram::bucketGrowth, 1e-9) << bucket;
    }
    EXPECT_GE(FrameIntervalHistogram::bucketMicros(lastBucket), FrameIntervalHistogram::longestMicros);
}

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
        {"one stutter in a hundred stays below p99", intervalsOf({{16667, 99}, {100000, 1}}), 0.99, 16.667},
        {"two stutters in a hundred reach p99", intervalsOf({{16667, 98}, {100000, 2}}), 0.99, 100.0},
        {"the largest", intervalsOf({{16667, 99}, {100000, 1}}), 1.0, 100.0},
        {"the smallest", intervalsOf({{16667, 99}, {5000, 1}}), 0.0, 5.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.histogram.percentileMillis(c.q), c.millis, c.millis * 0.005) << c.name;
}

TEST(FrameIntervalHistogram, APercentileIsTheMeanOfItsBucketSoASteadyStreamReadsExactly) {
    for (double micros : {10000.0, 33333.0, 100000.0, 250000.0}) {
        FrameIntervalHistogram histogram = intervalsOf({{micros, 30}});
        EXPECT_DOUBLE_EQ(histogram.percentileMillis(0.5), micros / 1000) << micros;
    }
    // Two intervals 0.4 % apart around a bucket's middle share it; their mean is its reading.
    double middle = FrameIntervalHistogram::bucketMicros(FrameIntervalHistogram::bucketOf(16667));
    EXPECT_NEAR(intervalsOf({{middle * 0.998, 1}, {middle * 1.002, 1}}).percentileMillis(0.99), middle / 1000, 0.001);
    // Absurd intervals are summed as the longest the sum takes.
    EXPECT_DOUBLE_EQ(intervalsOf({{1e300, 1}}).percentileMillis(0.5), 1e9);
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
    EXPECT_NEAR(between.percentileMillis(0.5), 100.0, 0.5);
}

TEST(FrameIntervalHistogram, TheDifferenceIsRightAcrossACountThatWrapped) {
    FrameIntervalHistogram earlier, later;
    std::size_t bucket = FrameIntervalHistogram::bucketOf(16667);
    earlier.setBucket(bucket, 0xfffffffeu, 1000);
    later.setBucket(bucket, 3, 84335);
    EXPECT_EQ(later.since(earlier).count(bucket), 5u);
    EXPECT_EQ(later.since(earlier).sumMicros(bucket), 83335u);
}
