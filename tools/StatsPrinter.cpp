/*
 * Writes statistics as lines: interval covers the time since the previous call, final the whole
 * run from time zero.
 */
#include "tools/StatsPrinter.h"

#include "tools/StatsLine.h"

using TUIO::ClientStatistics;
using TUIO::TuioTime;

void StatsPrinter::interval(const ClientStatistics& snapshot, TuioTime now) {
    write(snapshot.since(previous), previousTime, now - previousTime, false);
    // Written before previous moves on; the other way round, the snapshot would be compared with
    // itself.
    previous = snapshot;
    previousTime = now;
}

void StatsPrinter::final(const ClientStatistics& snapshot, TuioTime now) {
    write(snapshot, TuioTime(), now, true);
}

void StatsPrinter::write(const ClientStatistics& between, TuioTime start, TuioTime length, bool final) {
    StatsLine line(between, start, length, final);
    out << (format == Format::Json ? line.json() : line.text()) + '\n';
    out.flush();
}
