#ifndef TUIO_DETAIL_PROFILECOUNTERS_H
#define TUIO_DETAIL_PROFILECOUNTERS_H

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "SingleWriterCounter.h"

#include "tuio/FrameIntervalHistogram.h"
#include "tuio/ProfileStatistics.h"
#include "tuio/TuioTime.h"
#include "tuio/TuioVersion.h"

namespace TUIO {

// The live counts of one profile of one source, as ProfileStatistics
// describes them. Only the thread that processes the client's datagrams
// counts; any thread may take a snapshot meanwhile. Counting takes no lock
// and allocates nothing.
class ProfileCounters {
public:
    ProfileCounters(int32_t sourceId, std::string source, std::string sourceAddress, std::string profile,
                    TuioVersion version = TuioVersion::v1);

    // A frame's "fseq" with its frame number, whether the client applied it
    // (false: dropped as late) and when it arrived (session time; unused for
    // a late frame). A frame number of 0 or
    // below is unsequenced; an applied sequenced frame counts the numbers it
    // skipped since this profile's previous one, and none when it is the
    // first or goes back (a restart); each applied frame after the first
    // counts its interval since the one before.
    void countFrame(int32_t frame, bool applied, TuioTime arrival);
    void setTracked(uint64_t entities) { tracked.set(entities); }

    int32_t getSourceId() const { return sourceId; }
    const std::string& getProfile() const { return profile; }

    // Each count is read once; a count raised while the snapshot is taken
    // may or may not be in it.
    ProfileStatistics snapshot() const;

private:
    const int32_t sourceId;
    const std::string source, sourceAddress, profile;
    const TuioVersion version;

    SingleWriterCounter<uint64_t> accepted, late, missed, unsequenced, tracked;
    // Each bucket's count and sum of whole microseconds, as in FrameIntervalHistogram.
    std::array<SingleWriterCounter<uint32_t>, FrameIntervalHistogram::bucketCount> intervals;
    std::array<SingleWriterCounter<uint64_t>, FrameIntervalHistogram::bucketCount> intervalSums;
    // The counting thread's alone: when the latest frame was applied (in
    // session microseconds), and the number of the latest sequenced one;
    // none before the first.
    int64_t lastApplied = 0;
    bool appliedBefore = false;
    int32_t lastSequenced = 0;
};

}  // namespace TUIO

#endif
