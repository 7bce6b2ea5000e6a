#ifndef MAROVIN_TOOLS_DATAGRAM_PACKETOUTPUT_H
#define MAROVIN_TOOLS_DATAGRAM_PACKETOUTPUT_H

#include <sys/socket.h>

#include <cstddef>
#include <memory>
#include <string>

#include "tuio/TuioEndpoint.h"

// Where forwarded packets go, unchanged and in order: one UDP receiver, or
// the receivers of a stream. Sending never waits on a receiver.
class PacketOutput {
public:
    virtual ~PacketOutput() = default;

    // Sends the packets in order; each msg_hdr's msg_iov holds one.
    virtual void send(mmsghdr* batch, unsigned count) = 0;
    void send(const void* data, std::size_t size);

    // As the user wrote it: "HOST:PORT", or an endpoint.
    virtual const std::string& name() const = 0;
    // "NAME: what it sent and what it could not"
    virtual std::string report() const = 0;
};

// The output that to names: a UDP destination, or a stream sender, which
// listens or begins to connect now. Throws std::runtime_error with the
// line to show when it cannot be had.
std::unique_ptr<PacketOutput> openOutput(const TUIO::TuioEndpoint& to);

#endif
