/*
 * Fixes the receiver once, in the constructor, so that each send passes only bytes and the system
 * can name the local address it picked for that receiver. The descriptor stays open until the
 * destructor closes it.
 */
#include "ConnectedUdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace TUIO {

ConnectedUdpSocket::ConnectedUdpSocket(uint32_t address, int port) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::strerror(errno));
    sockaddr_in receiver{};
    receiver.sin_family = AF_INET;
    receiver.sin_addr.s_addr = htonl(address);
    receiver.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<const sockaddr*>(&receiver), sizeof receiver) != 0) {
        // The text is copied before close, which may overwrite errno. The close has to happen here
        // because no destructor runs for an object whose constructor throws.
        std::string reason = std::strerror(errno);
        close(fd);
        throw std::runtime_error(reason);
    }
}

ConnectedUdpSocket::~ConnectedUdpSocket() { close(fd); }

// The refusal of an earlier datagram is reported by the send after it, and
// reporting it clears it: the second try sends.
bool ConnectedUdpSocket::send(const char* data, std::size_t size) {
    int refusals = 0;
    while (::send(fd, data, size, 0) < 0) {
        // Only the first refusal loops; a second one falls through to the next test and returns
        // false. An interrupted call is repeated without being counted.
        if (errno == ECONNREFUSED && ++refusals == 1) continue;
        if (errno != EINTR) return false;
    }
    return true;
}

std::string ConnectedUdpSocket::localAddress() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    char text[INET_ADDRSTRLEN] = "";
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        !inet_ntop(AF_INET, &local.sin_addr, text, sizeof text))
        return "";
    return text;
}

}  // namespace TUIO
