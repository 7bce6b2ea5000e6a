#ifndef MAROVIN_TOOLS_DATAGRAM_PACKETFORWARDER_H
#define MAROVIN_TOOLS_DATAGRAM_PACKETFORWARDER_H

#include <netinet/in.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/datagram/PacketOutput.h"
#include "tuio/TuioEndpoint.h"

// One datagram, or one packet of a stream, as it arrived, valid during the
// call that hands it over. The arrival time and local address are known
// when the forwarder was made to want them; otherwise the time is when it
// was read, and the address 0. A stream's packet goes from its peer's
// address and port to this end's.
struct ReceivedDatagram {
    const unsigned char* data;
    std::size_t size;
    sockaddr_in from;
    sockaddr_in to;    // the local address and port it was sent to
    timespec arrival;  // the kernel's receive time, on the real-time clock
};

// Receives packets, UDP datagrams or the packets of a stream, and sends
// each one on, unchanged and in order, to every output. It never parses
// them and never waits on an output, so the receive loop that drives it is
// never held up.
class PacketForwarder {
public:
    using Observer = std::function<void(const ReceivedDatagram&)>;

    // Whether the observer needs each datagram's arrival time and local
    // address; the kernel only stamps datagrams for sockets that ask.
    enum class Details { Unneeded, Wanted };

    virtual ~PacketForwarder() = default;

    void forwardTo(std::unique_ptr<PacketOutput> output) { targets.push_back(std::move(output)); }

    // For poll: readable when packets wait.
    virtual int descriptor() const = 0;
    // Takes the packets waiting now, without blocking, forwards them, and
    // then hands each one to the observer, if any. Returns how many came.
    virtual std::size_t receiveWaiting(const Observer& observer = {}) = 0;
    // What it receives from: "UDP port 3333", or the endpoint.
    virtual std::string source() const = 0;
    // What it counts: "datagrams", or a stream's "packets".
    virtual const char* unit() const = 0;

    uint64_t datagrams() const { return receivedDatagrams; }
    uint64_t bytes() const { return receivedBytes; }
    const std::vector<std::unique_ptr<PacketOutput>>& destinations() const { return targets; }

protected:
    std::vector<std::unique_ptr<PacketOutput>> targets;
    uint64_t receivedDatagrams = 0, receivedBytes = 0;
};

// The forwarder that receives from from: a UDP port or a stream. Throws
// std::runtime_error with the line to show when it cannot.
std::unique_ptr<PacketForwarder> openForwarder(const TUIO::TuioEndpoint& from,
                                               PacketForwarder::Details details = PacketForwarder::Details::Unneeded);

#endif
