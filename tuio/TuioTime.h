#ifndef TUIO_TUIOTIME_H
#define TUIO_TUIOTIME_H

#include <atomic>
#include <cstdint>

namespace TUIO {

// A time value of whole seconds and microseconds. Every time stamp of the
// TUIO layer is a session time: the time since the last initSession().
class TuioTime {
public:
    TuioTime() : wholeSeconds(0), microSeconds(0) {}

    // From a millisecond count; a negative count gives negative microseconds.
    TuioTime(long msec)
        : wholeSeconds(static_cast<int32_t>(msec / 1000)),
          microSeconds(static_cast<int32_t>(1000 * (msec % 1000))) {}

    // Stores both values as given, without normalising them.
    TuioTime(long sec, long usec)
        : wholeSeconds(static_cast<int32_t>(sec)), microSeconds(static_cast<int32_t>(usec)) {}

    // This time minus other, with a single borrow from the seconds.
    TuioTime operator-(TuioTime other) const {
        int64_t sec = int64_t(wholeSeconds) - other.wholeSeconds;
        int64_t usec = int64_t(microSeconds) - other.microSeconds;
        if (usec < 0) {
            usec += 1000000;
            sec -= 1;
        }
        return TuioTime(static_cast<long>(static_cast<int32_t>(sec)), static_cast<long>(usec));
    }

    // Compares the stored fields, so unnormalised values differ from normalised ones.
    bool operator==(TuioTime other) const {
        return wholeSeconds == other.wholeSeconds && microSeconds == other.microSeconds;
    }
    bool operator!=(TuioTime other) const { return !(*this == other); }

    int32_t getSeconds() const { return wholeSeconds; }
    int32_t getMicroseconds() const { return microSeconds; }

    // Whole milliseconds, sub-millisecond parts truncated. Wraps beyond
    // 2^31 ms (about 24 days) instead of overflowing.
    int32_t getTotalMilliseconds() const {
        return static_cast<int32_t>(int64_t(wholeSeconds) * 1000 + microSeconds / 1000);
    }

    // Starts the process-wide session clock now.
    static void initSession();
    // Time elapsed since the session start (the wall-clock time before any initSession).
    static TuioTime getSessionTime();
    static TuioTime getStartTime();
    static TuioTime getSystemTime();

private:
    int32_t wholeSeconds;
    int32_t microSeconds;

    // Atomic so that a session restart on one thread never races with a
    // reading on another; each field is still read on its own.
    static std::atomic<int32_t> start_seconds;
    static std::atomic<int32_t> start_micro_seconds;
};

}  // namespace TUIO

#endif
