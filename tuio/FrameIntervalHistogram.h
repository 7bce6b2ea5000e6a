#ifndef TUIO_FRAMEINTERVALHISTOGRAM_H
#define TUIO_FRAMEINTERVALHISTOGRAM_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace TUIO {

// How often each length of interval between two frames occurred, in a fixed
// set of buckets, so that a median or a 99th percentile can be read without
// keeping every interval. Intervals are whole microseconds. From 64 us to
// 16.8 s each power of two is split into 64 buckets of equal width, so a
// bucket spans 0.8 % to 1.6 % of its intervals; the first bucket holds
// everything shorter, the last everything longer. Each bucket also sums its
// intervals, so a percentile reads as the mean of its bucket: exact for a
// steady stream, within 1.6 % of the true one otherwise.
//
// Counts are 32-bit and wrap: the difference of two histograms of the same
// stream (later.since(earlier)) is right as long as fewer than 2^32 intervals
// fall into one bucket between them.
class FrameIntervalHistogram {
public:
    static constexpr int64_t shortestMicros = 64;        // the first bucket's upper bound
    static constexpr int64_t longestMicros = 1 << 24;    // the last bucket's lower bound
    static constexpr int bucketsPerOctave = 64;
    // Below shortest, 18 octaves of 64 buckets up to longest, and above longest.
    static constexpr std::size_t bucketCount = 2 + 18 * bucketsPerOctave;

    // The bucket an interval falls into; one of 0 or less falls into the first.
    static std::size_t bucketOf(int64_t micros);
    // The lower bound of a bucket in microseconds (0 for the first).
    static int64_t bucketStart(std::size_t bucket);

    void add(int64_t micros);
    // A bucket's count and the sum of its intervals in microseconds.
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
    std::array<uint64_t, bucketCount> sums{};  // microseconds; what is below 0 adds 0
};

}  // namespace TUIO

#endif
