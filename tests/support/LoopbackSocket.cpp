#include "support/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

sockaddr_in loopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    return address;
}

LoopbackSocket::LoopbackSocket(int port, int receiveQueueBytes) {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) throw std::runtime_error("no UDP socket");
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveQueueBytes, sizeof receiveQueueBytes);
    sockaddr_in address = loopbackAddress(port);
    socklen_t length = sizeof address;
    // bind reads the address and getsockname overwrites it, so that for port 0 it then holds the
    // port the system picked.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The destructor does not run when the constructor throws, so the descriptor must be
        // closed here.
        close(fd);
        throw std::runtime_error("cannot bind UDP port " + std::to_string(port) + " on 127.0.0.1");
    }
    boundPort = ntohs(address.sin_port);
}

LoopbackSocket::~LoopbackSocket() { close(fd); }

void LoopbackSocket::sendTo(int port, const std::string& bytes) const {
    sockaddr_in address = loopbackAddress(port);
    if (sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address) !=
        ssize_t(bytes.size()))
        throw std::runtime_error("cannot send to port " + std::to_string(port));
}

std::optional<std::string> LoopbackSocket::receive(std::chrono::milliseconds timeout) const {
    pollfd request{fd, POLLIN, 0};
    if (poll(&request, 1, int(timeout.count())) != 1) return std::nullopt;
    // Larger than any UDP payload over IPv4 (65507 bytes), so no datagram is cut short. An empty
    // datagram yields an empty string, which differs from no datagram at all.
    std::string bytes(70000, '\0');
    ssize_t length = recv(fd, &bytes[0], bytes.size(), 0);
    if (length < 0) return std::nullopt;
    bytes.resize(std::size_t(length));
    return bytes;
}

std::vector<std::string> LoopbackSocket::receive(std::size_t count, std::chrono::milliseconds timeout) const {
    std::vector<std::string> datagrams;
    while (datagrams.size() < count) {
        std::optional<std::string> datagram = receive(timeout);
        // What came before the timeout is kept, so callers must check the size of the result.
        if (!datagram) break;
        datagrams.push_back(*datagram);
    }
    return datagrams;
}

std::vector<std::string> LoopbackSocket::takeAll(std::chrono::milliseconds quiet) const {
    std::vector<std::string> datagrams;
    while (std::optional<std::string> datagram = receive(quiet)) datagrams.push_back(*datagram);
    return datagrams;
}
