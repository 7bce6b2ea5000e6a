#ifndef TUIO_DETAIL_REPORTPACE_H
#define TUIO_DETAIL_REPORTPACE_H

#include <chrono>

namespace TUIO {

// Lets a line through at most once a second, so that a peer that repeats
// what is refused cannot flood the report sink with it.
class ReportPace {
public:
    using Clock = std::chrono::steady_clock;

    // Whether a line may go now; if so, the next may go a second later.
    bool due(Clock::time_point now) {
        if (now < next) return false;
        next = now + std::chrono::seconds(1);
        return true;
    }

private:
    Clock::time_point next{};
};

}  // namespace TUIO

#endif
