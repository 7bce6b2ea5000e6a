/*
 * Keeps the running counts of one source's profile and copies them into a plain ProfileStatistics
 * on request. The identifying fields are const, so a snapshot can read them while counting goes
 * on.
 */
#include "ProfileCounters.h"

#include <utility>

namespace TUIO {

ProfileCounters::ProfileCounters(int32_t sourceId, std::string source, std::string sourceAddress,
                                 std::string profile)
    : sourceId(sourceId), source(std::move(source)), sourceAddress(std::move(sourceAddress)),
      profile(std::move(profile)) {}

void ProfileCounters::countApplied(bool sequenced, Clock::time_point arrival) {
    (sequenced ? accepted : unsequenced).add();
    // The first applied frame has no predecessor and so adds no interval.
    if (appliedBefore) {
        std::chrono::duration<double, std::micro> interval = arrival - lastApplied;
        intervals[FrameIntervalHistogram::bucketOf(interval.count())].add();
    }
    // Set only after the interval is taken from the old value. Late and missed frames leave it
    // alone, so intervals run from one applied frame to the next.
    lastApplied = arrival;
    appliedBefore = true;
}

ProfileStatistics ProfileCounters::snapshot() const {
    ProfileStatistics statistics;
    statistics.sourceId = sourceId;
    statistics.source = source;
    statistics.sourceAddress = sourceAddress;
    statistics.profile = profile;
    statistics.accepted = accepted.read();
    statistics.late = late.read();
    statistics.missed = missed.read();
    statistics.unsequenced = unsequenced.read();
    statistics.tracked = tracked.read();
    for (std::size_t bucket = 0; bucket < intervals.size(); ++bucket)
        statistics.intervals.setCount(bucket, intervals[bucket].read());
    return statistics;
}

}  // namespace TUIO
