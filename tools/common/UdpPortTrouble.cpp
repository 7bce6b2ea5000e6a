/*
 * Learns why a port cannot be bound by binding a short-lived socket to it, closed again before the
 * line is returned.
 */
#include "tools/common/UdpPortTrouble.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string cannotListenLine(int port) {
    std::string line = "cannot listen on UDP port " + std::to_string(port);
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return line + ": " + std::strerror(errno);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // The reason is read before close, which may itself change errno.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        line += std::string(": ") + std::strerror(errno);
    close(fd);
    return line;
}
