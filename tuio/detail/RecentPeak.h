#ifndef TUIO_DETAIL_RECENTPEAK_H
#define TUIO_DETAIL_RECENTPEAK_H

#include <algorithm>
#include <cstddef>

namespace TUIO {

// The most that a recent frame used of some storage, decaying by a quarter
// a frame, so that a burst is forgotten within a few frames: the client
// gives back storage far beyond it. Internal to the client.
class RecentPeak {
public:
    std::size_t note(std::size_t used) {
        peak = std::max(used, peak - peak / 4);
        return peak;
    }

    // Room far beyond the peak, and more than every small frame needs.
    static bool oversized(std::size_t room, std::size_t peak) { return room > smallestKept && room > 4 * peak; }

private:
    static constexpr std::size_t smallestKept = 1024;
    std::size_t peak = 0;
};

}  // namespace TUIO

#endif
