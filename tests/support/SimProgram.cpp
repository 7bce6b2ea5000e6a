#include "support/SimProgram.h"

#include <signal.h>

#include <chrono>
#include <regex>
#include <stdexcept>
#include <thread>

#include "tuio/TuioClient.h"

using namespace std::chrono_literals;

namespace {

// Generous: the sanitizer builds start several times slower.
const auto startTimeout = 30s;

}  // namespace

SimProgram::SimProgram(const std::vector<std::string>& options) : destination(clientOnFreePort()) {
    destination.client->addTuioListener(&listener);
    destination.client->connect(false);
    std::vector<std::string> argv = {MAROVIN_SIM, "--to", "127.0.0.1:" + std::to_string(destination.port), "--http",
                                     "127.0.0.1:0"};
    argv.insert(argv.end(), options.begin(), options.end());
    child = std::make_unique<ChildProcess>(argv, std::vector<std::string>{});
    const std::regex serving(R"(serving the simulator on http://127\.0\.0\.1:(\d+)/, sending TUIO to .*)");
    auto deadline = std::chrono::steady_clock::now() + startTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::optional<std::string> line = child->readLine(1s);
        std::smatch m;
        if (line && std::regex_match(*line, m, serving)) {
            http = std::stoi(m[1]);
            return;
        }
        if (!line && child->waitForExit(0ms)) break;
    }
    std::string errors = child->waitForExit(0ms) ? child->errorText() : "";
    throw std::runtime_error("marovin-sim did not start serving: " + errors);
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
    for (auto deadline = std::chrono::steady_clock::now() + timeout;; std::this_thread::sleep_for(5ms)) {
        for (const tuiotest::TuioEvent& e : listener.events())
            if (wanted(e)) return e;
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    }
}
