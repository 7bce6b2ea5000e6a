#ifndef MAROVIN_TOOLS_LOG_STATSSCHEDULE_H
#define MAROVIN_TOOLS_LOG_STATSSCHEDULE_H

#include <algorithm>
#include <limits>

// When marovin-log --stats writes its interval lines, in seconds of the
// session: at the end of each interval, counted from the start so that the
// lines do not drift, until --count lines or --duration, whose last
// interval may be shorter.
class StatsSchedule {
public:
    // duration 0: no end; count 0: no limit.
    StatsSchedule(double intervalSeconds, double durationSeconds, long count)
        : interval(intervalSeconds),
          end(durationSeconds > 0 ? durationSeconds : std::numeric_limits<double>::infinity()),
          count(count) {}

    // When the next line is due.
    double due() const { return std::min(interval * double(lines + 1), end); }
    // The end of the run that --duration sets; infinity without one.
    double runEnd() const { return end; }
    // Notes the line due written; false when it was the last one.
    bool written() {
        bool last = due() >= end || (count > 0 && lines + 1 >= count);
        ++lines;
        return !last;
    }

private:
    double interval, end;
    long count;
    long lines = 0;
};

#endif
