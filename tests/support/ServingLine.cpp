/*
 * Polls a child program's output line by line until one names the port, the child ends or time
 * runs out.
 */
#include "support/ServingLine.h"

#include <stdexcept>

using namespace std::chrono_literals;

int waitForServingLine(ChildProcess& program, const std::regex& serving, const std::string& name,
                       std::chrono::milliseconds timeout) {
    for (auto deadline = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < deadline;) {
        std::optional<std::string> line = program.readLine(1s);
        std::smatch m;
        if (line && std::regex_match(*line, m, serving)) return std::stoi(m[1]);
        // Checked only when no line came, so output left by an ended program is still matched
        // first.
        if (!line && program.waitForExit(0ms)) break;
    }
    std::string errors = program.waitForExit(0ms) ? program.errorText() : "";
    throw std::runtime_error(name + " did not start serving: " + errors);
}
