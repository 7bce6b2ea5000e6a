#ifndef MAROVIN_TOOLS_DATAGRAM_STREAMOUTPUT_H
#define MAROVIN_TOOLS_DATAGRAM_STREAMOUTPUT_H

#include <cstdint>
#include <string>

#include "tools/datagram/PacketOutput.h"
#include "tuio/StreamSender.h"

// Packets sent on over a stream: to the peer of tcp:// or ws://, or to
// every receiver of tcp-listen://, each receiver from the moment it
// connects. One that falls more than a second behind loses what waits for
// it; nothing here can rebuild the state from packets it does not read.
class StreamOutput : public PacketOutput {
public:
    // Throws std::runtime_error with the line to show.
    explicit StreamOutput(const TUIO::TuioEndpoint& to);

    void send(mmsghdr* batch, unsigned count) override;
    const std::string& name() const override { return text; }
    // "ENDPOINT: N packets, B bytes, R receivers, D backlogs dropped"
    std::string report() const override;
    TUIO::StreamSender::Counts counts() const { return sender.getCounts(); }
    // Connected now.
    std::size_t receivers() const { return counts().receivers; }

private:
    TUIO::StreamSender sender;
    std::string text;
};

#endif
