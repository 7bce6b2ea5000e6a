/*
 * Runs the floor program as a child process and talks to it through its output: "ready" ends the
 * constructor's wait, and a "datagrams " line after stop carries the count.
 */
#include "UdpFloor.h"

#include <chrono>
#include <stdexcept>

#include "support/ChildProcess.h"

using namespace std::chrono_literals;

UdpFloor::UdpFloor(const std::string& program, const PinnedCores& cores, const std::vector<int>& ports,
                   int forwardPort) {
    std::vector<std::string> argv{program};
    if (forwardPort > 0) argv.insert(argv.end(), {"--forward", std::to_string(forwardPort)});
    for (int port : ports) argv.push_back(std::to_string(port));
    child = std::make_unique<ChildProcess>(cores.onReceiver(argv), std::vector<std::string>{});
    if (child->readLine(10s) != std::optional<std::string>("ready")) {
        child->stop(1s);
        throw std::runtime_error("the UDP floor did not start: " + child->errorText());
    }
}

// Defined here because deleting the child needs the complete ChildProcess type.
UdpFloor::~UdpFloor() = default;

pid_t UdpFloor::pid() const { return child->pid(); }

// Call it once: the count is read from the output left after the process was told to end.
int64_t UdpFloor::stop() {
    child->stop(5s);
    std::optional<std::string> counts = child->readLine(5s);
    if (!counts || counts->rfind("datagrams ", 0) != 0) throw std::runtime_error("the UDP floor did not report");
    return std::stoll(counts->substr(10));
}
