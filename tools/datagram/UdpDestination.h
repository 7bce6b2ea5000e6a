#ifndef MAROVIN_TOOLS_DATAGRAM_UDPDESTINATION_H
#define MAROVIN_TOOLS_DATAGRAM_UDPDESTINATION_H

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/common/UdpAddress.h"
#include "tools/datagram/PacketOutput.h"

// A UDP socket connected to one receiver. By default it sends without ever
// waiting: a datagram the socket cannot take now is given up, so a slow
// receiver holds up nobody. Being connected, it hears when the receiver is down (the
// kernel's port-unreachable reports arrive as ECONNREFUSED on a later send)
// and, since each report is given once, goes on by itself when it is back.
class UdpDestination : public PacketOutput {
public:
    enum class Waiting { Never, ForRoom };

    // Throws std::runtime_error with the line to show when no socket can be made.
    explicit UdpDestination(const UdpAddress& to, Waiting waiting = Waiting::Never);
    ~UdpDestination() override;
    UdpDestination(const UdpDestination&) = delete;
    UdpDestination& operator=(const UdpDestination&) = delete;

    void send(mmsghdr* batch, unsigned count) override;
    using PacketOutput::send;

    const std::string& name() const override { return address.text; }
    uint64_t datagrams() const { return sentDatagrams; }
    uint64_t bytes() const { return sentBytes; }
    // Datagrams that met a send error: refused by a receiver that was down
    // (the datagram is then sent once more), or not taken by the socket.
    uint64_t errors() const { return failedDatagrams; }
    // "HOST:PORT: N datagrams, B bytes, E send errors"
    std::string report() const override;

private:
    UdpAddress address;
    int fd = -1;
    int sendFlags;
    uint64_t sentDatagrams = 0, sentBytes = 0, failedDatagrams = 0;
};

#endif
