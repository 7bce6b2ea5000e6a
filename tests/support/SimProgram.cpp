/*
 * Runs the simulator as a child process against a TUIO client in this process. The constructor
 * connects the recording client, starts the child and blocks until its HTTP port is known. Tests
 * then poll the recorded events and may stop the child early.
 */
#include "support/SimProgram.h"

#include <signal.h>

#include <chrono>
#include <regex>
#include <stdexcept>
#include <thread>

#include "support/ServingLine.h"
#include "tuio/TuioClient.h"

using namespace std::chrono_literals;

namespace {

// Generous: the sanitizer builds start several times slower.
const auto startTimeout = 30s;

}  // namespace

SimProgram::SimProgram(const std::vector<std::string>& options) : destination(clientOnFreePort()) {
    // The client listens before the child starts, so that the first datagrams are recorded too.
    destination.client->addTuioListener(&listener);
    destination.client->connect(false);
    std::vector<std::string> argv = {MAROVIN_SIM, "--to", "127.0.0.1:" + std::to_string(destination.port), "--http",
                                     "127.0.0.1:0"};
    argv.insert(argv.end(), options.begin(), options.end());
    child = std::make_unique<ChildProcess>(argv, std::vector<std::string>{});
    const std::regex serving(R"(serving the simulator on http://127\.0\.0\.1:(\d+)/, sending TUIO to .*)");
    http = waitForServingLine(*child, serving, "marovin-sim", startTimeout);
}

SimProgram::~SimProgram() {
    child.reset();
    destination.client->disconnect();
}

int SimProgram::stop() {
    kill(child->pid(), SIGTERM);
    std::optional<int> status = child->waitForExit(15s);
    return status ? *status : -1;
}

std::optional<tuiotest::TuioEvent> SimProgram::waitForEvent(
    const std::function<bool(const tuiotest::TuioEvent&)>& wanted, std::chrono::milliseconds timeout) {
    // Each pass scans from the first recorded event, so one that arrived before the call counts,
    // and a zero timeout still gets one look.
    for (auto deadline = std::chrono::steady_clock::now() + timeout;; std::this_thread::sleep_for(5ms)) {
        for (const tuiotest::TuioEvent& e : listener.events())
            if (wanted(e)) return e;
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    }
}
