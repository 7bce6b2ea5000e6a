#ifndef MAROVIN_TESTS_SUPPORT_WEBPROGRAM_H
#define MAROVIN_TESTS_SUPPORT_WEBPROGRAM_H

#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

// marovin-web run as a user would, on a free UDP port and a free HTTP port
// of 127.0.0.1 unless given one, with what it prints read as it comes.
class WebProgram {
public:
    // Throws std::runtime_error when it does not say within the time that
    // it listens. environment as for ChildProcess; arguments come after the
    // ports on its command line.
    explicit WebProgram(int httpPort = 0, int udpPort = 0, const std::vector<std::string>& environment = {},
                        const std::vector<std::string>& arguments = {});
    // On a free HTTP port of the address, with further arguments.
    WebProgram(const std::string& httpAddress, const std::vector<std::string>& arguments);
    ~WebProgram();
    WebProgram(const WebProgram&) = delete;
    WebProgram& operator=(const WebProgram&) = delete;

    int udpPort() const { return udp; }
    int httpPort() const { return http; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(http) + "/"; }
    ChildProcess& process() { return *child; }

    // Sends one datagram to its UDP port from a socket of 127.0.0.1.
    void send(const std::vector<char>& datagram) const;
    // SIGTERM, and its exit status (or -1 when it did not end in time).
    int stop();

private:
    void start(const std::string& httpAddress, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment);

    int udp;
    int http;
    int sender = -1;
    std::unique_ptr<ChildProcess> child;
};

#endif
