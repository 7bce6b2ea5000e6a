/*
 * Sorts the frames of one profile into late, unsequenced and accepted, adds up the frame numbers
 * skipped, and files the time between applied frames into histogram buckets. Each frame is
 * measured against the one applied before it, so frames have to be counted in the order they were
 * handled. A snapshot copies the identity and reads each count singly, without stopping the
 * counting.
 */
#include "ProfileCounters.h"

#include <utility>

namespace TUIO {

ProfileCounters::ProfileCounters(int32_t sourceId, std::string source, std::string sourceAddress,
                                 std::string profile, TuioVersion version)
    : sourceId(sourceId), source(std::move(source)), sourceAddress(std::move(sourceAddress)),
      profile(std::move(profile)), version(version) {}

void ProfileCounters::countFrame(int32_t frame, bool applied, TuioTime arrival) {
    // A late frame leaves lastSequenced and lastApplied alone, so it distorts neither the next gap
    // nor the next interval.
    if (!applied) {
        late.add();
        return;
    }
    if (frame <= 0) {
        unsequenced.add();
    } else {
        accepted.add();
        // Computed wide: frame numbers may span the whole positive range.
        int64_t skipped = int64_t(frame) - lastSequenced - 1;
        // After 5, frame 9 adds 3 missed; going back from 9 to 2 gives -8 and adds none.
        if (lastSequenced > 0 && skipped > 0) missed.add(uint64_t(skipped));
        lastSequenced = frame;
    }
    int64_t micros = int64_t(arrival.getSeconds()) * 1000000 + arrival.getMicroseconds();
    if (appliedBefore) {
        int64_t interval = micros - lastApplied;
        std::size_t bucket = FrameIntervalHistogram::bucketOf(interval);
        intervals[bucket].add();
        if (interval > 0) intervalSums[bucket].add(uint64_t(interval));
    }
    lastApplied = micros;
    appliedBefore = true;
}

ProfileStatistics ProfileCounters::snapshot() const {
    ProfileStatistics statistics;
    statistics.sourceId = sourceId;
    statistics.source = source;
    statistics.sourceAddress = sourceAddress;
    statistics.profile = profile;
    statistics.version = version;
    statistics.accepted = accepted.read();
    statistics.late = late.read();
    statistics.missed = missed.read();
    statistics.unsequenced = unsequenced.read();
    statistics.tracked = tracked.read();
    for (std::size_t bucket = 0; bucket < intervals.size(); ++bucket)
        statistics.intervals.setBucket(bucket, intervals[bucket].read(), intervalSums[bucket].read());
    return statistics;
}

}  // namespace TUIO
