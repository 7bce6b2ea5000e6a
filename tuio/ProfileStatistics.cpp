/*
 * Turns two running counts into their difference, field by field.
 */
#include "ProfileStatistics.h"

namespace TUIO {

ProfileStatistics ProfileStatistics::since(const ProfileStatistics& earlier) const {
    ProfileStatistics difference = *this;
    // Unsigned: if earlier held the larger number, this would wrap around.
    difference.accepted -= earlier.accepted;
    difference.late -= earlier.late;
    difference.missed -= earlier.missed;
    difference.unsequenced -= earlier.unsequenced;
    difference.intervals = intervals.since(earlier.intervals);
    return difference;
}

}  // namespace TUIO
