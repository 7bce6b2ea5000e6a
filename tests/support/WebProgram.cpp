/*
 * Runs marovin-web as a child process and feeds it UDP datagrams. Both constructors lead to
 * start(), which settles the UDP port, launches the child, waits for the line naming its HTTP port
 * and then opens the socket that send() uses. A port member of 0 means "not chosen yet" until
 * start() replaces it.
 */
#include "support/WebProgram.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <stdexcept>

#include "support/HeldUdpPort.h"
#include "support/ServingLine.h"

using namespace std::chrono_literals;

namespace {

// Generous: the sanitizer builds start several times slower.
const auto startTimeout = 30s;

}  // namespace

WebProgram::WebProgram(int httpPort, int udpPort, const std::vector<std::string>& environment,
                       const std::vector<std::string>& arguments)
    : udp(udpPort), http(httpPort) {
    start("127.0.0.1", arguments, environment);
}

WebProgram::WebProgram(const std::string& httpAddress, const std::vector<std::string>& arguments)
    : udp(0), http(0) {
    start(httpAddress, arguments, {});
}

void WebProgram::start(const std::string& httpAddress, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment) {
    if (udp == 0) {
        HeldUdpPort free;
        // The holder lives just inside this block, so it is destroyed before the child starts and
        // needs the number itself.
        udp = free.port();
    }
    std::vector<std::string> command{MAROVIN_WEB, "--port", std::to_string(udp), "--http",
                                     httpAddress + ":" + std::to_string(http)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    child = std::make_unique<ChildProcess>(command, environment);
    const std::regex serving(R"(serving the table on http://[0-9.]+:(\d+)/)");
    // The port asked for may have been 0, so the one the child reports replaces it: a line ending
    // in ":8123/" gives 8123.
    http = waitForServingLine(*child, serving, "marovin-web", startTimeout);
    sender = socket(AF_INET, SOCK_DGRAM, 0);
}

WebProgram::~WebProgram() {
    if (sender >= 0) close(sender);
}

void WebProgram::send(const std::vector<char>& datagram) const {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(udp));
    // sendto returns -1 on failure. The size is cast to the signed type so that -1 compares as a
    // negative number.
    if (sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address) !=
        static_cast<ssize_t>(datagram.size()))
        throw std::runtime_error("cannot send a datagram");
}

int WebProgram::stop() {
    kill(child->pid(), SIGTERM);
    std::optional<int> status = child->waitForExit(15s);
    return status ? *status : -1;
}
