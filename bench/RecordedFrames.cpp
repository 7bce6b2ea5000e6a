/*
 * Records what a TUIO sender puts on the wire and plays it back later at a set pace, with a
 * counting reader for the far end. recordFrames lets the sender draw one scene frame at a time
 * into a loopback socket and empties that socket after each, so every entry holds one frame's
 * datagrams in order. FramePlayer sends those entries on to one or more ports, and DrainedPort
 * receives on a thread of its own.
 */
#include "RecordedFrames.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "FramePacer.h"
#include "LoadScene.h"
#include "tools/common/WithoutSetupLines.h"
#include "tuio/TuioServer.h"

namespace {

// A UDP socket bound to 127.0.0.1 at a port the system picks.
int boundSocket(int& port, int receiveBufferBytes) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) throw std::runtime_error("no UDP socket");
    // A size of 0 keeps the system's default queue.
    if (receiveBufferBytes > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address asks for port 0, meaning a free one, and getsockname reads back which it
    // was.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("cannot bind a UDP port on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Everything waiting on the socket, without waiting for more.
RecordedFrame takeWaiting(int fd) {
    RecordedFrame datagrams;
    // Larger than any UDP payload, so no datagram is cut short.
    std::string buffer(65536, '\0');
    for (;;) {
        ssize_t size = recv(fd, &buffer[0], buffer.size(), MSG_DONTWAIT);
        // With MSG_DONTWAIT an empty queue makes recv fail, which ends the loop; a datagram of no
        // bytes gives 0 and is kept.
        if (size < 0) return datagrams;
        datagrams.emplace_back(buffer.data(), static_cast<std::size_t>(size));
    }
}

}  // namespace

std::vector<RecordedFrame> recordFrames(int objects, int cursors, int frames, int datagramBytes) {
    int port = 0;
    // Room for the largest frame: loopback delivers each datagram before sendto returns.
    int fd = boundSocket(port, 64 << 20);
    std::vector<RecordedFrame> recorded;
    {
        // Declared before the sender, which is given a pointer to it, so that it is destroyed
        // after the sender.
        WithoutSetupLines reports;
        TUIO::SenderOptions options;
        options.port = port;
        options.packetBytes = datagramBytes;
        options.reports = &reports;
        TUIO::TuioServer sender(options);
        LoadScene scene(sender, objects, cursors);
        takeWaiting(fd);  // what the sender says when it starts is no frame
        for (int k = 0; k < frames; ++k) {
            scene.frame(k);
            recorded.push_back(takeWaiting(fd));
            if (recorded.back().empty()) {
                close(fd);
                throw std::runtime_error("a recorded frame sent nothing");
            }
        }
    }
    close(fd);
    return recorded;
}

std::size_t datagramCount(const std::vector<RecordedFrame>& frames) {
    std::size_t count = 0;
    for (const RecordedFrame& frame : frames) count += frame.size();
    return count;
}

FramePlayer::FramePlayer() : fd(socket(AF_INET, SOCK_DGRAM, 0)) {
    if (fd < 0) throw std::runtime_error("no UDP socket");
}

FramePlayer::~FramePlayer() { close(fd); }

double FramePlayer::play(const std::vector<RecordedFrame>& frames, const std::vector<int>& ports,
                         double framesPerSecond) {
    std::vector<sockaddr_in> to;
    for (int port : ports) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        to.push_back(address);
    }
    FramePacer pacer(framesPerSecond);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        pacer.waitFor(static_cast<int64_t>(k));
        // Each port gets the whole frame before the next port's turn, all within one tick of the
        // pacer.
        for (const sockaddr_in& address : to)
            for (const std::string& datagram : frames[k])
                sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                       sizeof address);
    }
    return pacer.elapsedSeconds();
}

DrainedPort::DrainedPort() {
    // The socket must be bound before the thread starts, since the reader copies the descriptor
    // into its pollfd once.
    fd = boundSocket(number, 8 << 20);
    reader = std::thread([this] {
        std::string buffer(65536, '\0');
        pollfd readable{fd, POLLIN, 0};
        while (reading) {
            // The 50 ms limit brings the loop back to its flag even when nothing arrives; without
            // it the destructor's join could wait forever.
            if (poll(&readable, 1, 50) <= 0) continue;
            while (recv(fd, &buffer[0], buffer.size(), MSG_DONTWAIT) >= 0) ++received;
        }
    });
}

DrainedPort::~DrainedPort() {
    // The flag ends the reader and the join waits for it; closing the descriptor earlier would
    // pull it from under a running poll or recv.
    reading = false;
    reader.join();
    close(fd);
}
