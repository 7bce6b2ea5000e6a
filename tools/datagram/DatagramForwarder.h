#ifndef MAROVIN_TOOLS_DATAGRAM_DATAGRAMFORWARDER_H
#define MAROVIN_TOOLS_DATAGRAM_DATAGRAMFORWARDER_H

#include <sys/socket.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tools/datagram/PacketForwarder.h"

// Receives datagrams on a UDP port, a batch at a time, and forwards them.
class DatagramForwarder : public PacketForwarder {
public:
    // Binds the port on host's address, or on every local address for none.
    // Throws std::runtime_error with the line to show when it cannot.
    explicit DatagramForwarder(int port, Details details = Details::Unneeded, const std::string& host = "");
    ~DatagramForwarder() override;
    DatagramForwarder(const DatagramForwarder&) = delete;
    DatagramForwarder& operator=(const DatagramForwarder&) = delete;

    int descriptor() const override { return fd; }
    int port() const { return boundPort; }
    std::size_t receiveWaiting(const Observer& observer = {}) override;
    std::string source() const override;
    const char* unit() const override { return "datagrams"; }

private:
    static constexpr unsigned batchSize = 32;
    static constexpr std::size_t largestDatagram = 65535;  // beyond any UDP payload over IPv4

    struct Slot;
    std::size_t receiveBatch(const Observer& observer);

    int fd = -1;
    int boundPort = 0;
    std::string host;
    std::vector<Slot> slots;
    std::vector<mmsghdr> messages;  // as received, with sender and control messages
    std::vector<mmsghdr> outgoing;  // the same bytes alone, for the connected destinations
};

#endif
