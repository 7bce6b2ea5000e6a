#ifndef MAROVIN_BENCH_LOOPBACKPORT_H
#define MAROVIN_BENCH_LOOPBACKPORT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

// A UDP socket bound on 127.0.0.1 at a port the system picks, with a large
// receive queue: the receiving end of a measurement, read as the bench likes.
class LoopbackPort {
public:
    LoopbackPort() {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        int queue = 4 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &queue, sizeof queue);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot bind a UDP port on 127.0.0.1");
        number = ntohs(address.sin_port);
    }
    ~LoopbackPort() { close(fd); }
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;

    int port() const { return number; }
    int descriptor() const { return fd; }

    static sockaddr_in loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        return address;
    }

private:
    int fd = -1;
    int number = 0;
};

#endif
