#ifndef MAROVIN_TESTS_SUPPORT_LOOPBACKSOCKET_H
#define MAROVIN_TESTS_SUPPORT_LOOPBACKSOCKET_H

#include <netinet/in.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// 127.0.0.1 at port.
sockaddr_in loopbackAddress(int port);

// A UDP socket on 127.0.0.1 that sends and receives datagrams as raw bytes,
// whatever they hold: a sender, a destination, or both.
class LoopbackSocket {
public:
    // On a port the system picks, or on the given one; throws
    // std::runtime_error when it cannot be bound.
    explicit LoopbackSocket(int port = 0, int receiveQueueBytes = 8 << 20);
    ~LoopbackSocket();
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    int port() const { return boundPort; }
    void sendTo(int port, const std::string& bytes) const;
    // The next datagram, or nothing within the timeout.
    std::optional<std::string> receive(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // The next count datagrams; fewer when one does not come within the timeout.
    std::vector<std::string> receive(std::size_t count,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // Whatever arrives until none has come for the quiet time.
    std::vector<std::string> takeAll(std::chrono::milliseconds quiet = std::chrono::milliseconds(200)) const;

private:
    int fd = -1;
    int boundPort = 0;
};

#endif
