/*
 * Measures session time by subtracting a shared start stamp, set by initSession(), from the
 * current wall clock.
 */
#include "TuioTime.h"

#include <sys/time.h>

namespace TUIO {

std::atomic<int32_t> TuioTime::start_seconds{0};
std::atomic<int32_t> TuioTime::start_micro_seconds{0};

void TuioTime::initSession() {
    TuioTime now = getSystemTime();
    start_seconds = now.wholeSeconds;
    start_micro_seconds = now.microSeconds;
}

TuioTime TuioTime::getSessionTime() {
    // 12 s 100000 us minus a start of 10 s 900000 us borrows one second, giving 1 s 200000 us.
    return getSystemTime() - getStartTime();
}

TuioTime TuioTime::getStartTime() {
    return TuioTime(long(start_seconds), long(start_micro_seconds));
}

TuioTime TuioTime::getSystemTime() {
    struct timeval tv;
    struct timezone tz;
    gettimeofday(&tv, &tz);
    // tv_usec stays below 1000000, so one borrow is enough when subtracting.
    return TuioTime(long(tv.tv_sec), long(tv.tv_usec));
}

}  // namespace TUIO
