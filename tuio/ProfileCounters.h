#ifndef TUIO_PROFILECOUNTERS_H
#define TUIO_PROFILECOUNTERS_H

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "FrameIntervalHistogram.h"
#include "ProfileStatistics.h"
#include "SingleWriterCounter.h"

namespace TUIO {

// The live counts of one profile of one source, as ProfileStatistics
// describes them. Only the thread that processes the client's datagrams
// counts; any thread may take a snapshot meanwhile. Counting takes no lock
// and allocates nothing.
class ProfileCounters {
public:
    using Clock = std::chrono::steady_clock;

    ProfileCounters(int32_t sourceId, std::string source, std::string sourceAddress, std::string profile);

    // A frame applied, sequenced (frame number above 0) or not, that arrived
    // at the given time: also counts the interval since the one before.
    void countApplied(bool sequenced, Clock::time_point arrival);
    void countLate() { late.add(); }
    void countMissed(uint64_t frameNumbers) { missed.add(frameNumbers); }
    void setTracked(uint64_t entities) { tracked.set(entities); }

    int32_t getSourceId() const { return sourceId; }
    const std::string& getProfile() const { return profile; }

    // Each count is read once; a count raised while the snapshot is taken
    // may or may not be in it.
    ProfileStatistics snapshot() const;

private:
    const int32_t sourceId;
    const std::string source, sourceAddress, profile;

    SingleWriterCounter<uint64_t> accepted, late, missed, unsequenced, tracked;
    // Each bucket's count and sum of whole microseconds, as in FrameIntervalHistogram.
    std::array<SingleWriterCounter<uint32_t>, FrameIntervalHistogram::bucketCount> intervals;
    std::array<SingleWriterCounter<uint64_t>, FrameIntervalHistogram::bucketCount> intervalSums;
    // When the latest frame was applied; the counting thread's alone.
    Clock::time_point lastApplied;
    bool appliedBefore = false;
};

}  // namespace TUIO

#endif
