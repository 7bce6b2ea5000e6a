#ifndef TUIO_DETAIL_CONNECTEDUDPSOCKET_H
#define TUIO_DETAIL_CONNECTEDUDPSOCKET_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace TUIO {

// A UDP socket connected to one receiver, sending a datagram per call.
//
// A connected socket is told of a datagram the receiver's host refused (no
// one listens on the port: an ICMP port-unreachable reply), and the next
// send fails with that refusal without sending anything. Such a send is
// tried once more, so that a receiver that starts listening later misses
// no datagram that was meant for it.
class ConnectedUdpSocket {
public:
    // To an IPv4 address and port in host byte order. Throws
    // std::runtime_error with the system's reason.
    ConnectedUdpSocket(uint32_t address, int port);
    ~ConnectedUdpSocket();
    ConnectedUdpSocket(const ConnectedUdpSocket&) = delete;
    ConnectedUdpSocket& operator=(const ConnectedUdpSocket&) = delete;

    // Whether the datagram left; a failure is not retried beyond the refusal above.
    bool send(const char* data, std::size_t size);
    // The dotted local address that datagrams to the receiver leave from;
    // empty when the system does not say.
    std::string localAddress() const;

private:
    int fd = -1;
};

}  // namespace TUIO

#endif
