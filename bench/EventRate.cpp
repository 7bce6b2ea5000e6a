// event_rate PORT SECONDS: receives on PORT for SECONDS and prints
// "EVENTS SPAN", the callbacks a plain C++ listener got (entities added,
// updated and removed, and frames) and the seconds from the first to the
// last. The C++ side of the Python module's event rate in scripts/bench.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "CountingListener.h"
#include "tuio/TuioClient.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts as CountingListener does and notes when the first and the last
// callback came; called on the receive thread only.
class TimedListener : public PlainCountingListener {
public:
    void refreshFrame(TUIO::TuioTime ftime, const char* profile, int32_t sourceId) override {
        PlainCountingListener::refreshFrame(ftime, profile, sourceId);
        last = Clock::now();
        if (first == Clock::time_point()) first = last;
    }
    Clock::time_point first, last;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: event_rate PORT SECONDS\n");
        return 2;
    }
    TimedListener listener;
    TUIO::TuioClient client(std::atoi(argv[1]));
    client.addTuioListener(&listener);
    client.connect(false);
    std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[2])));
    client.disconnect();
    long long events = listener.added + listener.updated + listener.removed + listener.refreshed;
    std::printf("%lld %.6f\n", events, std::chrono::duration<double>(listener.last - listener.first).count());
    return events > 0 ? 0 : 1;
}
