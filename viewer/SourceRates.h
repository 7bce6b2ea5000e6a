#ifndef MAROVIN_VIEWER_SOURCERATES_H
#define MAROVIN_VIEWER_SOURCERATES_H

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tuio/ClientStatistics.h"

// The frames each source sent in the last second, from snapshots of the
// client's statistics taken as the window is drawn.
class SourceRates {
public:
    struct Rate {
        int32_t sourceId;
        std::string name;  // as the source sent it, with "@" and its address; "default" for source 0
        // The most frames any one profile of the source committed in the last second.
        uint64_t framesPerSecond;
    };

    // A snapshot taken at now, in seconds on a clock that only goes forward.
    void add(const TUIO::ClientStatistics& snapshot, double now);
    // Forgets every snapshot: the next one starts counting afresh.
    void clear();
    // Every source of the latest snapshot that has sent a frame, in order of
    // source id. Frames count from the newest snapshot at least a second
    // older than the latest one, or from the oldest one while none is.
    std::vector<Rate> rates() const;

private:
    using Stream = std::pair<int32_t, std::string>;  // source id and profile
    struct Sample {
        double time;
        std::map<Stream, uint64_t> frames;
    };

    std::deque<Sample> samples;  // oldest first
    std::map<int32_t, std::string> names;
};

#endif
