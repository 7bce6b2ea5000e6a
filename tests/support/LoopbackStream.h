#ifndef MAROVIN_TESTS_SUPPORT_LOOPBACKSTREAM_H
#define MAROVIN_TESTS_SUPPORT_LOOPBACKSTREAM_H

#include <chrono>
#include <optional>
#include <string>

// A TCP connection on 127.0.0.1 that writes and reads raw bytes, framed or
// not: a peer of the library's streams written apart from them. Every read
// has a time limit, so a peer that never answers fails the test instead of
// hanging it.
class LoopbackStream {
public:
    // Connects to the port; throws std::runtime_error when nothing listens
    // there within the timeout. A small receive buffer makes a peer that
    // stops reading fall behind soon.
    static LoopbackStream connectTo(int port, std::chrono::milliseconds timeout = std::chrono::seconds(5),
                                    int receiveBufferBytes = 0);
    explicit LoopbackStream(int fd) : fd(fd) {}
    LoopbackStream(LoopbackStream&& other) noexcept : fd(other.fd) { other.fd = -1; }
    ~LoopbackStream();
    LoopbackStream& operator=(LoopbackStream&& other) noexcept;

    // Writes every byte, or throws std::runtime_error.
    void write(const std::string& bytes) const;
    // The bytes that come within the timeout, at most count; fewer when the
    // stream ends or the time is up.
    std::string read(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // The next packet of a size-framed stream; nothing within the timeout.
    std::optional<std::string> readPacket(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // Whether the peer closes the stream within the timeout; what it still
    // sends meanwhile is read and dropped.
    bool closesWithin(std::chrono::milliseconds timeout) const;
    void close();

private:
    int fd = -1;
};

// A TCP port listening on 127.0.0.1 for LoopbackStreams.
class LoopbackStreamListener {
public:
    // On a port the system picks, or on the given one.
    explicit LoopbackStreamListener(int port = 0);
    ~LoopbackStreamListener();
    LoopbackStreamListener(const LoopbackStreamListener&) = delete;
    LoopbackStreamListener& operator=(const LoopbackStreamListener&) = delete;

    int port() const { return boundPort; }
    // The next peer that connects; nothing within the timeout.
    std::optional<LoopbackStream> accept(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    int fd = -1;
    int boundPort = 0;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
int freeTcpPort();
// Whether something listens on the TCP port of 127.0.0.1 (or of every
// address), and the wait for a program to begin to.
bool tcpPortListening(int port);
bool waitUntilListening(int port, std::chrono::milliseconds timeout);

// The packet with its size before it as a 32-bit big-endian integer.
std::string sizeFramed(const std::string& packet);
// The packet between SLIP END bytes, END and ESC escaped.
std::string slipFramed(const std::string& packet);

#endif
