/*
 * Binds UDP sockets to reserve a port chosen by the system or to find out whether a given port is
 * in use.
 */
#include "support/HeldUdpPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

HeldUdpPort::HeldUdpPort() {
    socketFd = socket(AF_INET, SOCK_DGRAM, 0);
    if (socketFd < 0) throw std::runtime_error("no UDP socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The destructor does not run when a constructor throws, so the socket is closed here.
        release();
        throw std::runtime_error("cannot bind a UDP port on 127.0.0.1");
    }
    // The address was bound with port 0; getsockname has since filled in the port the system
    // chose.
    number = ntohs(address.sin_port);
}

void HeldUdpPort::release() {
    if (socketFd >= 0) close(socketFd);
    // The -1 makes a second release do nothing, instead of closing a descriptor that may have been
    // reused.
    socketFd = -1;
}

int freeUdpPort() {
    HeldUdpPort held;
    return held.port();
}

bool udpPortTaken(int port) {
    int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The wildcard address conflicts with a socket on any local address, loopback included.
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(uint16_t(port));
    bool taken = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
    close(probe);
    return taken;
}

bool waitUntilBound(int port, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!udpPortTaken(port)) {
        // Checked after the probe, so even a zero timeout looks once.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
