#ifndef TUIO_FRAMEINTERVALHISTOGRAM_H
#define TUIO_FRAMEINTERVALHISTOGRAM_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace TUIO {

// How often each length of interval between two frames occurred, in a fixed
// set of buckets, so that a median or a 99th percentile can be read without
// keeping every interval. The buckets grow by 1 % from 0.1 ms to 10 s; the
// first bucket holds everything shorter, the last everything longer. Each
// bucket also sums its intervals, so a percentile reads as the mean of its
// bucket: exact for a steady stream, within 1 % of the true one otherwise.
//
// Counts are 32-bit and wrap: the difference of two histograms of the same
// stream (later.since(earlier)) is right as long as fewer than 2^32 intervals
// fall into one bucket between them.
class FrameIntervalHistogram {
public:
    static constexpr double shortestMicros = 100;        // the first bucket's upper bound
    static constexpr double longestMicros = 10000000;    // the last bucket's lower bound
    static constexpr double bucketGrowth = 1.01;         // one bucket's upper to lower bound
    // Below shortest, 1158 buckets of 1 % up to longest, and above longest.
    static constexpr std::size_t bucketCount = 1160;

    // The bucket an interval of this many microseconds falls into.
    static std::size_t bucketOf(double micros);
    // The middle of a bucket in microseconds: its bounds' geometric middle;
    // the first and last bucket stand for their one bound.
    static double bucketMicros(std::size_t bucket);
    // What an interval adds to its bucket's sum: whole microseconds, rounded,
    // 0 for what is no interval, and at most a million seconds, so that one
    // absurd interval cannot overflow the sum.
    static uint64_t wholeMicros(double micros);

    // An interval in microseconds, which are summed as whole ones.
    void add(double micros);
    // A bucket's count and the sum of its intervals in whole microseconds.
    void setBucket(std::size_t bucket, uint32_t count, uint64_t micros);
    uint32_t count(std::size_t bucket) const { return counts[bucket]; }
    uint64_t sumMicros(std::size_t bucket) const { return sums[bucket]; }
    // All intervals counted.
    uint64_t total() const;

    // The interval, in milliseconds, below or at which the fraction q (0..1)
    // of the counted intervals lie, read as the mean of its bucket; NaN when
    // nothing was counted.
    double percentileMillis(double q) const;

    // The intervals counted since earlier, a histogram of the same stream.
    FrameIntervalHistogram since(const FrameIntervalHistogram& earlier) const;

private:
    std::array<uint32_t, bucketCount> counts{};
    std::array<uint64_t, bucketCount> sums{};  // whole microseconds
};

}  // namespace TUIO

#endif
