#ifndef MAROVIN_BENCH_FRAMEPACER_H
#define MAROVIN_BENCH_FRAMEPACER_H

#include <time.h>

#include <cstdint>

// Paces a loop at a fixed rate against absolute deadlines: a late wake-up is
// made up by sending the next frames at once, so the average rate holds over
// the run. Lowers the calling thread's timer slack to one microsecond, so that
// sleeps of tens of microseconds end on time.
class FramePacer {
public:
    explicit FramePacer(double perSecond);

    // Returns at the start time plus index periods (at once when that has passed).
    void waitFor(int64_t index) const;
    // Seconds since construction.
    double elapsedSeconds() const;

private:
    timespec start;
    double periodNs;
};

#endif
