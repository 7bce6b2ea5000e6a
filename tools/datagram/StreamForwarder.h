#ifndef MAROVIN_TOOLS_DATAGRAM_STREAMFORWARDER_H
#define MAROVIN_TOOLS_DATAGRAM_STREAMFORWARDER_H

#include <string>

#include "tools/datagram/PacketForwarder.h"
#include "tuio/StreamReceiver.h"

// Receives the packets of a stream (tcp://, tcp-listen://, ws://), each one
// whole, and forwards them; the stream connects again by itself after a
// loss. Each packet is handed on as a datagram from the peer to this end,
// stamped when it was read.
class StreamForwarder : public PacketForwarder, private TUIO::StreamReceiver::Listener {
public:
    // Throws std::runtime_error with the line to show when it cannot listen
    // or the host does not resolve.
    explicit StreamForwarder(const TUIO::TuioEndpoint& from);

    int descriptor() const override { return receiver.descriptor(); }
    std::size_t receiveWaiting(const Observer& observer = {}) override;
    std::string source() const override { return receiver.getEndpoint().toString(); }
    const char* unit() const override { return "packets"; }

private:
    void streamOpened(int, const IpEndpointName&) override {}
    void streamPacket(int stream, const char* data, std::size_t size, const IpEndpointName& far,
                      const IpEndpointName& near) override;
    void streamClosed(int) override {}

    TUIO::StreamReceiver receiver;
    const Observer* observing = nullptr;  // during receiveWaiting
    std::size_t taken = 0;                // in this receiveWaiting
};

#endif
