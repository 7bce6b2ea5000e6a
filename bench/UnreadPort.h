#ifndef MAROVIN_BENCH_UNREADPORT_H
#define MAROVIN_BENCH_UNREADPORT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A loopback UDP port that nobody reads: a sender aimed at it pays the whole
// cost of sending, and the kernel drops what overflows the port's queue.
class UnreadPort {
public:
    UnreadPort() {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(fd, reinterpret_cast<sockaddr*>(&address), length);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        number = ntohs(address.sin_port);
    }
    ~UnreadPort() { close(fd); }
    UnreadPort(const UnreadPort&) = delete;
    UnreadPort& operator=(const UnreadPort&) = delete;

    int port() const { return number; }

private:
    int fd;
    int number;
};

#endif
