/*
 * Binds a UDP socket to a free loopback port and keeps it bound, so that another plain bind to
 * that port fails until release() closes the socket.
 */
#include "HeldUdpPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

HeldUdpPort::HeldUdpPort() {
    socketFd = socket(AF_INET, SOCK_DGRAM, 0);
    if (socketFd < 0) throw std::runtime_error("no UDP socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is still 0, so bind picks a free one and getsockname reads back which.
    if (bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // A constructor that throws gets no destructor call, so the socket is closed here.
        release();
        throw std::runtime_error("cannot bind a UDP port on 127.0.0.1");
    }
    number = ntohs(address.sin_port);
}

void HeldUdpPort::release() {
    if (socketFd >= 0) close(socketFd);
    // Makes a second release() do nothing.
    socketFd = -1;
}
