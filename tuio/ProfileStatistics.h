#ifndef TUIO_PROFILESTATISTICS_H
#define TUIO_PROFILESTATISTICS_H

#include <cstdint>
#include <string>

#include "FrameIntervalHistogram.h"
#include "TuioVersion.h"

namespace TUIO {

// What a client has counted of one profile of one source since it connected,
// or, as the difference of two such counts, in the time between them.
struct ProfileStatistics {
    int32_t sourceId = 0;       // 0 for the default source, then in order of first appearance
    std::string source;         // the source's name; empty for the default source
    std::string sourceAddress;  // as the source gave it after its name; empty when none
    std::string profile;        // "2Dobj", "2Dcur", "2Dblb", or "tuio2" for a 2.0 source's frames
    TuioVersion version = TuioVersion::v1;  // of the source's messages counted here

    // Frames with a frame number above 0 that the client applied.
    uint64_t accepted = 0;
    // Frames dropped because their frame number was below the latest one
    // applied of this profile from this source (and not so far below that it
    // counts as a restart).
    uint64_t late = 0;
    // Frame numbers skipped by the frames applied: a jump from 7 to 10
    // counts 2; the first frame and a restart count none.
    uint64_t missed = 0;
    // Frames with a frame number of 0 or below, which are always applied.
    uint64_t unsequenced = 0;
    // Entities of this profile and source tracked when the count was taken:
    // a level, which a difference takes from the later count.
    uint64_t tracked = 0;
    // The time between each two frames applied in a row (sequenced or not):
    // between the session times the client stamped on them, which is when
    // the first "fseq" of each frame number arrived from this source.
    FrameIntervalHistogram intervals;

    // Frames applied, sequenced or not.
    uint64_t frames() const { return accepted + unsequenced; }
    // Whether the source sent anything of this profile that was counted.
    bool sentAnything() const { return accepted + late + unsequenced > 0; }

    // What was counted since earlier, a count of the same source and profile.
    ProfileStatistics since(const ProfileStatistics& earlier) const;
};

}  // namespace TUIO

#endif
