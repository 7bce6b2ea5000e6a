/*
 * Sleeps until deadlines counted from a single start time on the monotonic clock, which setting
 * the wall clock does not move.
 */
#include "FramePacer.h"

#include <sys/prctl.h>

#include <cerrno>

namespace {

int64_t nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

FramePacer::FramePacer(double perSecond) : periodNs(1e9 / perSecond) {
    prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
    clock_gettime(CLOCK_MONOTONIC, &start);
}

void FramePacer::waitFor(int64_t index) const {
    // Multiplied out from the index, so rounding does not add up: at 1000 per second, index 3
    // falls 3 000 000 ns after start.
    int64_t deadline = nanoseconds(start) + static_cast<int64_t>(periodNs * static_cast<double>(index));
    timespec until{static_cast<time_t>(deadline / 1000000000), static_cast<long>(deadline % 1000000000)};
    // A signal ends the sleep early; the deadline is absolute, so the same call can simply be
    // repeated.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

double FramePacer::elapsedSeconds() const {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(nanoseconds(now) - nanoseconds(start)) / 1e9;
}
