/*
 * Cuts a client's running counts into lines: interval writes the difference from the snapshot
 * before, final the counts as they stand. Both pass through write, which drops the profiles not
 * asked for.
 */
#include "events/StatsPrinter.h"

#include <algorithm>

#include "events/StatsLine.h"

using TUIO::ClientStatistics;
using TUIO::TuioTime;

void StatsPrinter::interval(const ClientStatistics& snapshot, TuioTime now) {
    // Must come before the two assignments, which replace what it subtracts. Calls at 1 s and 3 s
    // give the second line start 1 and length 2.
    write(snapshot.since(previous), previousTime, now - previousTime, false);
    previous = snapshot;
    previousTime = now;
}

void StatsPrinter::final(const ClientStatistics& snapshot, TuioTime now) {
    write(snapshot, TuioTime(), now, true);
}

// A 2.0 source's frames cover every kind: they are shown with any choice.
bool StatsPrinter::shows(const TUIO::ProfileStatistics& entry) const {
    return entry.version == TUIO::TuioVersion::v2 || shown.count(entry.profile) > 0;
}

// Takes between by value because it erases entries from it.
void StatsPrinter::write(ClientStatistics between, TuioTime start, TuioTime length, bool final) {
    auto& profiles = between.profiles;
    profiles.erase(std::remove_if(profiles.begin(), profiles.end(),
                                  [this](const TUIO::ProfileStatistics& p) {
                                      // An entry has to pass both choices, by profile and by
                                      // source.
                                      return (!shown.empty() && !shows(p)) ||
                                             !sources.keeps(p.sourceId, p.source, p.sourceAddress);
                                  }),
                   profiles.end());
    StatsLine line(between, start, length, final);
    out << (format == LineFormat::json ? line.json() : line.text()) + '\n';
    out.flush();
}
