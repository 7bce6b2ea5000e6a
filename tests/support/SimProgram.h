#ifndef MAROVIN_TESTS_SUPPORT_SIMPROGRAM_H
#define MAROVIN_TESTS_SUPPORT_SIMPROGRAM_H

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/FreePortClient.h"
#include "support/RecordingListener.h"

// marovin-sim run as a user would, on a free HTTP port of 127.0.0.1, sending
// to a client of the library on a free UDP port whose listener records what
// arrives. What the program prints is read as it comes.
class SimProgram {
public:
    // Extra options such as {"--source", "desk"}. Throws std::runtime_error
    // when it does not say within the time that it listens.
    explicit SimProgram(const std::vector<std::string>& options = {});
    ~SimProgram();
    SimProgram(const SimProgram&) = delete;
    SimProgram& operator=(const SimProgram&) = delete;

    int httpPort() const { return http; }
    int udpPort() const { return destination.port; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(http) + "/"; }
    ChildProcess& process() { return *child; }
    // What the destination's client saw.
    tuiotest::RecordingListener& received() { return listener; }
    // The first event seen that the test wants, once it has come; nothing
    // after the timeout.
    std::optional<tuiotest::TuioEvent> waitForEvent(const std::function<bool(const tuiotest::TuioEvent&)>& wanted,
                                                    std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // SIGTERM, and its exit status (or -1 when it did not end in time).
    int stop();

private:
    tuiotest::RecordingListener listener;
    FreePortClient destination;
    int http = 0;
    std::unique_ptr<ChildProcess> child;
};

#endif
