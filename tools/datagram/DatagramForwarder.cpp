/*
 * Binds one non-blocking UDP socket and drains it in batches: recvmmsg fills the slots, the
 * targets are sent those bytes, and then the observer, if there is one, is given each datagram.
 * The slots own the bytes, while messages and outgoing only point into them, so a batch must be
 * sent and observed before the next receive overwrites it. The vectors get their size in the
 * constructor and keep it.
 */
#include "tools/datagram/DatagramForwarder.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

// The buffers of one received datagram: its bytes, its sender, and the
// control messages that carry its arrival time and local address.
struct DatagramForwarder::Slot {
    unsigned char bytes[largestDatagram];
    sockaddr_in from;
    iovec part;
    // Room for both control messages at once, aligned because the kernel's cmsghdr records are
    // read in place.
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(timespec)) + CMSG_SPACE(sizeof(in_pktinfo))];
};

namespace {

// Room for bursts: the queue of a socket that is read at once rarely fills,
// but a scheduler pause of a few milliseconds at a high rate would.
const int receiveQueueBytes = 4 << 20;

[[noreturn]] void cannot(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

ReceivedDatagram describe(const mmsghdr& message, const unsigned char* bytes, const sockaddr_in& from, int port) {
    ReceivedDatagram datagram{bytes, message.msg_len, from, {}, {}};
    datagram.to.sin_family = AF_INET;
    datagram.to.sin_port = htons(static_cast<uint16_t>(port));
    // CMSG_NXTHDR may take a non-const msghdr, so the walk uses a copy; its pointers still lead to
    // the slot's control buffer.
    msghdr header = message.msg_hdr;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS)
            std::memcpy(&datagram.arrival, CMSG_DATA(c), sizeof datagram.arrival);
        else if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info;
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            datagram.to.sin_addr = info.ipi_addr;
        }
    }
    // Without a kernel stamp the arrival is still zero, so the time of reading stands in.
    if (datagram.arrival.tv_sec == 0) clock_gettime(CLOCK_REALTIME, &datagram.arrival);
    return datagram;
}

}  // namespace

DatagramForwarder::DatagramForwarder(int port, Details details, const std::string& host)
    : host(host), slots(batchSize), messages(batchSize), outgoing(batchSize) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) cannot("cannot make a UDP socket");
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveQueueBytes, sizeof receiveQueueBytes);
    if (details == Details::Wanted) {
        setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (!host.empty()) {
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
            // The destructor does not run when the constructor throws, so failures after socket()
            // close fd here.
            close(fd);
            throw std::runtime_error("cannot resolve host " + host);
        }
        address = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        freeaddrinfo(found);
    }
    // Set after the lookup, which replaces the whole address and, given no service, leaves its
    // port 0.
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof address;
    // For port 0 the kernel picks a free one; getsockname reads back the port really bound.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // close may change errno, which cannot() reads for its message.
        int error = errno;
        close(fd);
        errno = error;
        cannot("cannot listen on UDP port " + std::to_string(port) + (host.empty() ? "" : " of " + host));
    }
    boundPort = ntohs(address.sin_port);
}

DatagramForwarder::~DatagramForwarder() { close(fd); }

std::string DatagramForwarder::source() const {
    return "UDP port " + std::to_string(boundPort) + (host.empty() ? "" : " of " + host);
}

std::size_t DatagramForwarder::receiveWaiting(const Observer& observer) {
    // Bounded, so that a flood still lets the caller look at its clock and signals.
    const int mostBatches = 64;
    std::size_t total = 0;
    for (int i = 0; i < mostBatches; ++i) {
        std::size_t received = receiveBatch(observer);
        total += received;
        // A batch that is not full means the queue ran empty: 40 waiting datagrams come as 32 and
        // then 8. At most 64 * 32 = 2048 are taken per call.
        if (received < batchSize) break;
    }
    return total;
}

std::size_t DatagramForwarder::receiveBatch(const Observer& observer) {
    // Set up anew for each batch, since the kernel overwrites the name and control lengths and the
    // last batch cut iov_len to its datagram's size.
    for (unsigned i = 0; i < batchSize; ++i) {
        Slot& slot = slots[i];
        slot.part = iovec{slot.bytes, sizeof slot.bytes};
        msghdr& header = messages[i].msg_hdr;
        header = msghdr{};
        header.msg_name = &slot.from;
        header.msg_namelen = sizeof slot.from;
        header.msg_iov = &slot.part;
        header.msg_iovlen = 1;
        header.msg_control = slot.control;
        header.msg_controllen = sizeof slot.control;
    }
    int received = recvmmsg(fd, messages.data(), batchSize, MSG_DONTWAIT, nullptr);
    if (received <= 0) return 0;  // nothing waiting; errors of a UDP receive socket are not for it to act on
    unsigned count = unsigned(received);
    receivedDatagrams += count;
    for (unsigned i = 0; i < count; ++i) {
        receivedBytes += messages[i].msg_len;
        // Sends exactly what came: a 100-byte datagram goes out as 100 bytes, not the whole
        // 65535-byte buffer.
        slots[i].part.iov_len = messages[i].msg_len;
        outgoing[i].msg_hdr = msghdr{};
        outgoing[i].msg_hdr.msg_iov = &slots[i].part;
        outgoing[i].msg_hdr.msg_iovlen = 1;
    }
    for (auto& target : targets) target->send(outgoing.data(), count);
    if (observer)
        for (unsigned i = 0; i < count; ++i) observer(describe(messages[i], slots[i].bytes, slots[i].from, boundPort));
    return count;
}
