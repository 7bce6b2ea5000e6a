#include "FrameIntervalHistogram.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TUIO {

namespace {

const std::size_t lastBucket = FrameIntervalHistogram::bucketCount - 1;

// The lower bound of bucket 1..lastBucket in microseconds.
double lowerBound(std::size_t bucket) {
    return FrameIntervalHistogram::shortestMicros * std::pow(FrameIntervalHistogram::bucketGrowth, double(bucket - 1));
}

}  // namespace

std::size_t FrameIntervalHistogram::bucketOf(double micros) {
    // Also NaN, which compares false.
    if (!(micros >= shortestMicros)) return 0;
    double steps = std::floor(std::log(micros / shortestMicros) / std::log(bucketGrowth));
    if (steps >= double(lastBucket - 1)) return lastBucket;
    return static_cast<std::size_t>(steps) + 1;
}

double FrameIntervalHistogram::bucketMicros(std::size_t bucket) {
    if (bucket == 0) return shortestMicros;
    if (bucket >= lastBucket) return lowerBound(lastBucket);
    return lowerBound(bucket) * std::sqrt(bucketGrowth);
}

uint64_t FrameIntervalHistogram::wholeMicros(double micros) {
    if (!(micros > 0)) return 0;
    return static_cast<uint64_t>(std::llround(std::min(micros, 1e12)));
}

void FrameIntervalHistogram::add(double micros) {
    std::size_t bucket = bucketOf(micros);
    ++counts[bucket];
    sums[bucket] += wholeMicros(micros);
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
        difference.counts[bucket] = counts[bucket] - earlier.counts[bucket];
        difference.sums[bucket] = sums[bucket] - earlier.sums[bucket];
    }
    return difference;
}

}  // namespace TUIO
