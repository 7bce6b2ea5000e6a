#ifndef TUIO_DETAIL_UDPRECEIVER_H
#define TUIO_DETAIL_UDPRECEIVER_H

#include <cstddef>
#include <cstdint>

#include "ip/IpEndpointName.h"

namespace TUIO {

// A UDP socket bound to a port on every local address (or on one), read one
// whole datagram at a time. Unlike oscpack's socket it says which port the system
// chose for port 0 and lets its receive buffer be sized before it is bound.
class UdpReceiver {
public:
    // receiveBufferBytes above 0 asks the system for that receive buffer,
    // which may grant another size; address, in host byte order, is the one
    // local address to bind, 0 for every one. Throws std::runtime_error with
    // the system's reason when the socket cannot be made or bound.
    UdpReceiver(int port, int receiveBufferBytes, uint32_t address = 0);
    ~UdpReceiver();
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;

    int port() const { return boundPort; }
    // The receive buffer in bytes as the system reports it.
    int receiveBufferBytes() const { return grantedBytes; }

    // Waits for the next datagram and copies at most size bytes of it to
    // data; the sender's address and port in host byte order. 0 with the
    // sender left as it was when the read failed.
    std::size_t receiveFrom(IpEndpointName& sender, char* data, std::size_t size);

private:
    int fd = -1;
    int boundPort = 0;
    int grantedBytes = 0;
};

}  // namespace TUIO

#endif
