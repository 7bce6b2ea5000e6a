#ifndef MAROVIN_TOOLS_DATAGRAM_DATAGRAMFORWARDER_H
#define MAROVIN_TOOLS_DATAGRAM_DATAGRAMFORWARDER_H

#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tools/common/UdpAddress.h"
#include "tools/datagram/UdpDestination.h"

// One datagram as it arrived, valid during the call that hands it over.
// The arrival time and local address are known when the forwarder was made
// to want them; otherwise the time is when it was read, and the address 0.
struct ReceivedDatagram {
    const unsigned char* data;
    std::size_t size;
    sockaddr_in from;
    sockaddr_in to;    // the local address and port it was sent to
    timespec arrival;  // the kernel's receive time, on the real-time clock
};

// Receives datagrams on a UDP port and sends each one on, unchanged and in
// order, to every destination. It never parses them and never waits on a
// destination, so the receive loop that drives it is never held up.
class DatagramForwarder {
public:
    using Observer = std::function<void(const ReceivedDatagram&)>;

    // Whether the observer needs each datagram's arrival time and local
    // address; the kernel only stamps datagrams for sockets that ask.
    enum class Details { Unneeded, Wanted };

    // Binds the port on every local address. Throws std::runtime_error with
    // the line to show when it cannot.
    explicit DatagramForwarder(int port, Details details = Details::Unneeded);
    ~DatagramForwarder();
    DatagramForwarder(const DatagramForwarder&) = delete;
    DatagramForwarder& operator=(const DatagramForwarder&) = delete;

    void forwardTo(const UdpAddress& destination);

    // For poll: readable when datagrams wait.
    int descriptor() const { return fd; }
    int port() const { return boundPort; }

    // Takes the datagrams waiting now, without blocking, forwards them, and
    // then hands each one to the observer, if any. Returns how many came.
    std::size_t receiveWaiting(const Observer& observer = {});

    uint64_t datagrams() const { return receivedDatagrams; }
    uint64_t bytes() const { return receivedBytes; }
    const std::vector<std::unique_ptr<UdpDestination>>& destinations() const { return targets; }

private:
    static constexpr unsigned batchSize = 32;
    static constexpr std::size_t largestDatagram = 65535;  // beyond any UDP payload over IPv4

    struct Slot;
    std::size_t receiveBatch(const Observer& observer);

    int fd = -1;
    int boundPort = 0;
    std::vector<Slot> slots;
    std::vector<mmsghdr> messages;  // as received, with sender and control messages
    std::vector<mmsghdr> outgoing;  // the same bytes alone, for the connected destinations
    std::vector<std::unique_ptr<UdpDestination>> targets;
    uint64_t receivedDatagrams = 0, receivedBytes = 0;
};

#endif
