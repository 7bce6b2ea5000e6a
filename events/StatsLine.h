#ifndef MAROVIN_EVENTS_STATSLINE_H
#define MAROVIN_EVENTS_STATSLINE_H

#include <string>

#include "tuio/ClientStatistics.h"
#include "tuio/TuioTime.h"

// One line of marovin-log --stats (and of marovin-web's event stream): what
// the client counted in an interval, for each source and profile that sent
// in it and for the client as a whole.
//
//   12.0 s  2Dobj 60.0 fps  p50 16.7 ms  p99 17.9 ms  late 0  missed 0  tracked 4  |  62 datagrams/s  9.1 kB/s  malformed 0  unknown 0
//   {"event":"stats","start":12.000000,"length":1.000000,"final":false,"profiles":[...],"datagrams":62,...,"receive_buffer_bytes":8388608}
//
// The line of the whole run begins "total <length> s" instead of the start.
// A named source is named in the text by its name and in JSON as it sent
// it, with "@" and its address when it gave one, as the event lines do.
class StatsLine {
public:
    // between: the counts of the interval (a difference of two snapshots);
    // start and length in session time; final: the line for the whole run.
    StatsLine(const TUIO::ClientStatistics& between, TUIO::TuioTime start, TUIO::TuioTime length, bool final)
        : between(between), start(start), length(length), final(final) {}

    std::string text() const;
    std::string json() const;

private:
    double perSecond(uint64_t count) const;

    TUIO::ClientStatistics between;
    TUIO::TuioTime start, length;
    bool final;
};

#endif
