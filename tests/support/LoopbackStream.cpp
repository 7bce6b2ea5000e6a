#include "support/LoopbackStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

#include "support/LoopbackSocket.h"

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting forever. With 0 it still
// reports bytes that are already there.
int millisecondsUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : int(left);
}

}  // namespace

LoopbackStream LoopbackStream::connectTo(int port, std::chrono::milliseconds timeout, int receiveBufferBytes) {
    Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        // Each attempt takes a new socket, since the state of one whose connect failed is not
        // specified.
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) throw std::runtime_error("no TCP socket");
        // Must come before connect, when the window scale is negotiated; 0 keeps the system's
        // default size.
        if (receiveBufferBytes > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
        int on = 1;
        // Sends small writes at once instead of holding them back to be joined.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address = loopbackAddress(port);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return LoopbackStream(fd);
        ::close(fd);
        // Tested after the attempt, so even a zero timeout tries once.
        if (Clock::now() >= deadline) throw std::runtime_error("nothing listens on TCP port " + std::to_string(port));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

LoopbackStream::~LoopbackStream() { close(); }

LoopbackStream& LoopbackStream::operator=(LoopbackStream&& other) noexcept {
    // Without this test, moving a stream onto itself would close its connection.
    if (this != &other) {
        close();
        fd = other.fd;
        other.fd = -1;
    }
    return *this;
}

void LoopbackStream::close() {
    if (fd >= 0) ::close(fd);
    // Makes a repeated close() do nothing, including the destructor's after an explicit close or a
    // move.
    fd = -1;
}

void LoopbackStream::write(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // send may take only part of the bytes, hence the loop from done. MSG_NOSIGNAL turns a
        // closed peer into an error return; otherwise SIGPIPE could end the test process.
        ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) throw std::runtime_error("the stream takes no more bytes");
        done += std::size_t(sent);
    }
}

std::string LoopbackStream::read(std::size_t count, std::chrono::milliseconds timeout) const {
    Clock::time_point deadline = Clock::now() + timeout;
    std::string bytes;
    while (bytes.size() < count) {
        pollfd request{fd, POLLIN, 0};
        if (poll(&request, 1, millisecondsUntil(deadline)) != 1) break;
        char buffer[65536];
        // Asks for no more than is still missing, so that bytes after count stay in the socket for
        // the next read. readPacket() relies on this when it takes the four size bytes alone.
        ssize_t got = recv(fd, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
        if (got <= 0) break;
        bytes.append(buffer, std::size_t(got));
    }
    return bytes;
}

std::optional<std::string> LoopbackStream::readPacket(std::chrono::milliseconds timeout) const {
    Clock::time_point deadline = Clock::now() + timeout;
    std::string field = read(4, timeout);
    if (field.size() < 4) return std::nullopt;
    // Going through unsigned char keeps a byte such as 0x80 from being sign-extended and setting
    // all the higher bits. The bytes 00 00 01 10 give 272.
    auto byte = [&field](int i) { return uint32_t(static_cast<unsigned char>(field[std::size_t(i)])); };
    uint32_t size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    // The body gets the time left plus one second, so a packet whose size arrived just before the
    // limit can still complete, and the call can outlast timeout by that second. A size of 0 gives
    // an empty packet, not nullopt.
    std::string packet = read(size, std::chrono::milliseconds(millisecondsUntil(deadline) + 1000));
    if (packet.size() < size) return std::nullopt;
    return packet;
}

bool LoopbackStream::closesWithin(std::chrono::milliseconds timeout) const {
    Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        pollfd request{fd, POLLIN, 0};
        if (poll(&request, 1, millisecondsUntil(deadline)) != 1) return false;
        char buffer[65536];
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        // 0 is an orderly end of the stream; an error such as a reset counts as closed too, except
        // an interrupted call, which is repeated.
        if (got == 0 || (got < 0 && errno != EINTR)) return true;
    }
}

LoopbackStreamListener::LoopbackStreamListener(int port) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = loopbackAddress(port);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot listen on TCP port " + std::to_string(port) + " of 127.0.0.1");
    }
    boundPort = ntohs(address.sin_port);
}

LoopbackStreamListener::~LoopbackStreamListener() { ::close(fd); }

std::optional<LoopbackStream> LoopbackStreamListener::accept(std::chrono::milliseconds timeout) const {
    pollfd request{fd, POLLIN, 0};
    if (poll(&request, 1, int(timeout.count())) != 1) return std::nullopt;
    int peer = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) return std::nullopt;
    return LoopbackStream(peer);
}

// The temporary listener closes when the return expression ends, so the port is free again but not
// reserved: another process may take it first.
int freeTcpPort() { return LoopbackStreamListener().port(); }

// A bind that SO_REUSEADDR lets past closed connections fails only where a
// socket listens or is bound.
bool tcpPortListening(int port) {
    int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = loopbackAddress(port);
    // Binding is the whole test; no connection is made, so a listening program sees no extra peer.
    bool taken = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
    ::close(probe);
    return taken;
}

bool waitUntilListening(int port, std::chrono::milliseconds timeout) {
    Clock::time_point deadline = Clock::now() + timeout;
    while (!tcpPortListening(port)) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string sizeFramed(const std::string& packet) {
    auto n = uint32_t(packet.size());
    // Each char keeps the low eight bits of its shift: a packet of 272 bytes starts with 00 00 01
    // 10.
    return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + packet;
}

std::string slipFramed(const std::string& packet) {
    // Held as char so that they compare equal to the packet's bytes; where char is signed, the
    // plain integer 0xC0 would match none.
    const char end = char(0xC0), esc = char(0xDB);
    std::string framed(1, end);
    // The packet 41 C0 becomes C0 41 DB DC C0.
    for (char c : packet) {
        if (c == end)
            framed += {esc, char(0xDC)};
        else if (c == esc)
            framed += {esc, char(0xDD)};
        else
            framed += c;
    }
    return framed + end;
}
