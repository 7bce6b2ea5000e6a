#include "support/XvfbServer.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace {

bool socketExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

XvfbServer::XvfbServer() {
    if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != '\0') {
        name = display;
        return;
    }
    // -displayfd lets the server take the first free number and tell it, so
    // parallel tests never race for one. -noreset: the short-lived tool
    // connections must not reset the server when they close.
    server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0",
                                 "800x600x24"},
        std::vector<std::string>{}, ChildProcess::ErrorOutput::Discarded);
    std::optional<std::string> number = server->readLine(20s);
    if (!number || number->empty()) throw std::runtime_error("Xvfb did not report its display");
    name = ":" + *number;

    std::string socket = "/tmp/.X11-unix/X" + *number;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!socketExists(socket)) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no socket " + socket);
        std::this_thread::sleep_for(10ms);
    }
}

// A terminated server removes its socket and lock file; a killed one leaves them behind.
XvfbServer::~XvfbServer() {
    if (server) server->stop(5s);
}
