#ifndef MAROVIN_EVENTS_STATSPRINTER_H
#define MAROVIN_EVENTS_STATSPRINTER_H

#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "events/EventFormat.h"
#include "events/SourceChoice.h"
#include "tuio/ClientStatistics.h"
#include "tuio/TuioTime.h"

// Writes the lines of marovin-log --stats (and marovin-web's) from the
// client's snapshots: one for each interval, since the previous snapshot,
// and one for the whole run, since the session began. Each line is written
// whole and flushed at once.
class StatsPrinter {
public:
    // The stream is borrowed and must outlive the printer. shown: the
    // profiles ("2Dobj", ...) the lines name, beside every 2.0 source's
    // frames; empty for all of them. sources: the sources they name. The
    // datagrams, bytes and malformed ones are counted for the port, whatever
    // sent them.
    StatsPrinter(std::ostream& out, LineFormat format, std::set<std::string> shown = {}, SourceChoice sources = {})
        : out(out), format(format), shown(std::move(shown)), sources(std::move(sources)) {}

    // The line of the interval from the previous call (or the start of the
    // session) to now, a session time.
    void interval(const TUIO::ClientStatistics& snapshot, TUIO::TuioTime now);
    // The line of the whole run, from the start of the session to now.
    void final(const TUIO::ClientStatistics& snapshot, TUIO::TuioTime now);

private:
    void write(TUIO::ClientStatistics between, TUIO::TuioTime start, TUIO::TuioTime length, bool final);
    bool shows(const TUIO::ProfileStatistics& entry) const;

    std::ostream& out;
    LineFormat format;
    std::set<std::string> shown;
    SourceChoice sources;
    TUIO::ClientStatistics previous;  // nothing counted, at the session's start
    TUIO::TuioTime previousTime;
};

#endif
