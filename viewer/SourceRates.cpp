/*
 * Turns running frame totals into counts over roughly the last second. Each added snapshot becomes
 * a sample at the back of a queue while outdated ones leave the front. The rates are the newest
 * sample's totals minus the oldest's, not divided by the time between them.
 */
#include "viewer/SourceRates.h"

#include <algorithm>

namespace {

const double window = 1.0;  // seconds

std::string nameOf(const TUIO::ProfileStatistics& entry) {
    if (entry.source.empty()) return "default";
    return entry.sourceAddress.empty() ? entry.source : entry.source + "@" + entry.sourceAddress;
}

}  // namespace

void SourceRates::add(const TUIO::ClientStatistics& snapshot, double now) {
    Sample sample{now, {}};
    for (const TUIO::ProfileStatistics& entry : snapshot.profiles) {
        sample.frames[{entry.sourceId, entry.profile}] = entry.frames();
        // An id keeps the first name stored for it until clear().
        names.emplace(entry.sourceId, nameOf(entry));
    }
    samples.push_back(std::move(sample));
    // Keep one sample at least a window old as the base of the count.
    while (samples.size() > 2 && samples[1].time <= now - window) samples.pop_front();
}

void SourceRates::clear() {
    samples.clear();
    names.clear();
}

std::vector<SourceRates::Rate> SourceRates::rates() const {
    std::vector<Rate> result;
    if (samples.empty()) return result;
    const Sample& latest = samples.back();
    const Sample& base = samples.front();
    std::map<int32_t, uint64_t> most;
    for (const auto& [stream, frames] : latest.frames) {
        auto before = base.frames.find(stream);
        // A stream absent from the base counts from 0. With a single sample, base and latest
        // coincide, so each count is 0.
        uint64_t counted = frames - (before == base.frames.end() ? 0 : before->second);
        // A new entry starts at 0. Profiles are not summed: counts of 25 and 60 give 60.
        uint64_t& sourceMost = most[stream.first];
        sourceMost = std::max(sourceMost, counted);
    }
    // at() finds each id because add() stores a name alongside every stream.
    for (const auto& [sourceId, frames] : most) result.push_back({sourceId, names.at(sourceId), frames});
    return result;
}
