#ifndef TUIO_FRAMEINTERVALHISTOGRAM_H
#define TUIO_FRAMEINTERVALHISTOGRAM_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace TUIO {

// How often each length of interval between two frames occurred, in a fixed
// set of buckets, so that a median or a 99th percentile can be read without
// keeping every interval. The buckets grow by 1 % from 0.1 ms to 10 s, so a
// percentile read from them is within 0.5 % of the true interval there; the
// first bucket holds everything shorter, the last everything longer.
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

    using Counts = std::array<uint32_t, bucketCount>;

    // The bucket an interval of this many microseconds falls into.
    static std::size_t bucketOf(double micros);
    // The interval a bucket stands for, in microseconds: its bounds' geometric
    // middle; the first and last bucket stand for their one bound.
    static double bucketMicros(std::size_t bucket);

    void add(double micros) { ++counts[bucketOf(micros)]; }
    void setCount(std::size_t bucket, uint32_t count) { counts[bucket] = count; }
    uint32_t count(std::size_t bucket) const { return counts[bucket]; }
    // All intervals counted.
    uint64_t total() const;

    // The interval, in milliseconds, below or at which the fraction q (0..1)
    // of the counted intervals lie, read as its bucket's interval; NaN when
    // nothing was counted.
    double percentileMillis(double q) const;

    // The intervals counted since earlier, a histogram of the same stream.
    FrameIntervalHistogram since(const FrameIntervalHistogram& earlier) const;

private:
    Counts counts{};
};

}  // namespace TUIO

#endif
