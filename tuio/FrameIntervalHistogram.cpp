/*
 * Sorts frame intervals into buckets that widen with the interval's length, keeping a count and a
 * sum for each. Adding finds the bucket from the interval's bits; a percentile walks the counts
 * upwards and reads the mean of the bucket it lands in. Subtracting works bucket by bucket, which
 * needs no alignment because every histogram has the same bounds.
 */
#include "FrameIntervalHistogram.h"

#include <cmath>
#include <limits>

namespace TUIO {

namespace {

const std::size_t lastBucket = FrameIntervalHistogram::bucketCount - 1;
const int firstOctave = 6;  // 2^6 = shortestMicros

}  // namespace

// The octave from the highest bit set, the bucket within it from the six
// bits below that: no floating point on the receive path.
std::size_t FrameIntervalHistogram::bucketOf(int64_t micros) {
    // This also keeps zero from __builtin_clzll, whose result is undefined for it, and the shift
    // below from going negative.
    if (micros < shortestMicros) return 0;
    if (micros >= longestMicros) return lastBucket;
    auto value = static_cast<uint64_t>(micros);
    int octave = 63 - __builtin_clzll(value);
    auto within = static_cast<std::size_t>((value >> (octave - firstOctave)) & (bucketsPerOctave - 1));
    // For 16667 the highest bit is 2^14, so the shift is 8, 16667 >> 8 is 65, within is 1 and the
    // bucket is 1 + 8 * 64 + 1 = 514.
    return 1 + static_cast<std::size_t>(octave - firstOctave) * bucketsPerOctave + within;
}

int64_t FrameIntervalHistogram::bucketStart(std::size_t bucket) {
    if (bucket == 0) return 0;
    if (bucket >= lastBucket) return longestMicros;
    std::size_t octave = (bucket - 1) / bucketsPerOctave;
    std::size_t within = (bucket - 1) % bucketsPerOctave;
    // Puts back the leading bit that bucketOf masked off: bucket 514 gives octave 8 and within 1,
    // so 65 << 8 = 16640.
    return static_cast<int64_t>(bucketsPerOctave + within) << octave;
}

void FrameIntervalHistogram::add(int64_t micros) {
    std::size_t bucket = bucketOf(micros);
    ++counts[bucket];
    if (micros > 0) sums[bucket] += static_cast<uint64_t>(micros);
}

void FrameIntervalHistogram::setBucket(std::size_t bucket, uint32_t count, uint64_t micros) {
    counts[bucket] = count;
    sums[bucket] = micros;
}

uint64_t FrameIntervalHistogram::total() const {
    uint64_t sum = 0;
    for (uint32_t count : counts) sum += count;
    return sum;
}

double FrameIntervalHistogram::percentileMillis(double q) const {
    uint64_t all = total();
    if (all == 0) return std::numeric_limits<double>::quiet_NaN();
    // The rank of the interval sought among all, sorted, from 1.
    auto rank = static_cast<uint64_t>(std::ceil(q * double(all)));
    // A rank of 0 would be met by an empty first bucket and divide by its zero count.
    if (rank < 1) rank = 1;
    uint64_t below = 0;
    for (std::size_t bucket = 0; bucket < bucketCount; ++bucket) {
        below += counts[bucket];
        if (below >= rank) return double(sums[bucket]) / counts[bucket] / 1000;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

FrameIntervalHistogram FrameIntervalHistogram::since(const FrameIntervalHistogram& earlier) const {
    FrameIntervalHistogram difference;
    for (std::size_t bucket = 0; bucket < bucketCount; ++bucket) {
        // Unsigned subtraction stays right across a wrap: 4 after 4294967290 gives 10.
        difference.counts[bucket] = counts[bucket] - earlier.counts[bucket];
        difference.sums[bucket] = sums[bucket] - earlier.sums[bucket];
    }
    return difference;
}

}  // namespace TUIO
