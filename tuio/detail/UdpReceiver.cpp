/*
 * Opens one blocking IPv4 UDP socket, binds it and reads datagrams from it. The constructor either
 * ends with the bound port and the granted buffer size recorded, or closes the descriptor and
 * throws. Afterwards the descriptor stays open until the destructor closes it.
 */
#include "UdpReceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace TUIO {

UdpReceiver::UdpReceiver(int port, int receiveBufferBytes, uint32_t on) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::strerror(errno));
    // Before binding, so that no datagram waits in a smaller queue.
    if (receiveBufferBytes > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(on);
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof address;
    socklen_t granted = sizeof grantedBytes;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &grantedBytes, &granted) != 0) {
        // The reason is taken before close, which may change errno. The destructor does not run
        // for a constructor that throws, so the descriptor is closed here.
        std::string reason = std::strerror(errno);
        close(fd);
        throw std::runtime_error(reason);
    }
    // getsockname has overwritten address, so port 0 has become the port the system chose.
    boundPort = ntohs(address.sin_port);
}

UdpReceiver::~UdpReceiver() { close(fd); }

std::size_t UdpReceiver::receiveFrom(IpEndpointName& sender, char* data, std::size_t size) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t received = recvfrom(fd, data, size, 0, reinterpret_cast<sockaddr*>(&from), &length);
    // An empty datagram also returns 0, but with its sender filled in.
    if (received < 0) return 0;
    sender.address = ntohl(from.sin_addr.s_addr);
    sender.port = ntohs(from.sin_port);
    return static_cast<std::size_t>(received);
}

}  // namespace TUIO
