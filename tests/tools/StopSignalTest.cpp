// StopSignal: a request from another thread ends the main thread's waits as
// SIGINT and SIGTERM do. (A wait that never ends fails by the test timeout.)
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tools/common/StopSignal.h"

using namespace std::chrono_literals;

TEST(StopSignal, ARequestFromAnotherThreadEndsTheWait) {
    StopSignal stop;
    EXPECT_FALSE(stop.requested());
    std::thread other([&] {
        std::this_thread::sleep_for(50ms);
        stop.requestStop();
    });
    stop.waitForStop();
    other.join();
    EXPECT_TRUE(stop.requested());
    stop.sleepFor(std::chrono::hours(1));  // returns at once once a stop is requested
}

TEST(StopSignal, ARequestEndsASleepEarly) {
    StopSignal stop;
    std::thread other([&] {
        std::this_thread::sleep_for(50ms);
        stop.requestStop();
    });
    stop.sleepFor(std::chrono::hours(1));
    other.join();
    EXPECT_TRUE(stop.requested());
}

TEST(StopSignal, SignalsEndTheWaitAndEachNewOneStartsUnrequested) {
    for (int signal : {SIGINT, SIGTERM}) {
        StopSignal stop;
        EXPECT_FALSE(stop.requested()) << "a new one starts afresh";
        std::thread other([signal] {
            std::this_thread::sleep_for(50ms);
            kill(getpid(), signal);
        });
        stop.waitForStop();
        other.join();
        EXPECT_TRUE(stop.requested());
    }
}

// A signal that comes while the main thread is busy stays pending until the
// thread lets it in, even when it never waits.
TEST(StopSignal, APendingSignalGetsInWithoutAWait) {
    struct Case {
        const char* name;
        void (*letIn)(const StopSignal&);
    };
    const Case cases[] = {
        {"takePending", [](const StopSignal& stop) { stop.takePending(); }},
        {"sleepFor a time already up", [](const StopSignal& stop) { stop.sleepFor(-1ms); }},
    };
    for (const Case& c : cases) {
        for (int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(signal));
            StopSignal stop;
            kill(getpid(), signal);
            EXPECT_FALSE(stop.requested()) << "blocked until let in";
            c.letIn(stop);
            EXPECT_TRUE(stop.requested());
        }
    }
}
