#ifndef MAROVIN_TOOLS_MERGE_SILENCEWATCH_H
#define MAROVIN_TOOLS_MERGE_SILENCEWATCH_H

#include <chrono>
#include <map>
#include <vector>

#include "tools/merge/MergeTable.h"

// When each tracker was last heard from, and which ones have gone silent for
// longer than the timeout. A silent tracker is reported once, and is back
// with the next thing heard from it.
class SilenceWatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit SilenceWatch(Clock::duration timeout) : timeout(timeout) {}

    // Notes that the tracker sent something at now; true when it had been
    // reported silent, that is when it comes back.
    bool heard(const SourceKey& source, Clock::time_point now);
    // Trackers silent for longer than the timeout at now and not reported
    // yet, in key order; each is reported silent from here on.
    std::vector<SourceKey> newlySilent(Clock::time_point now);

private:
    struct Hearing {
        Clock::time_point last;
        bool silent = false;
    };

    Clock::duration timeout;
    std::map<SourceKey, Hearing> sources;
};

#endif
