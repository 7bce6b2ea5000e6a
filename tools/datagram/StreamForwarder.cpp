/*
 * Relays each packet read from the stream to all targets and then to an optional observer, which
 * receiveWaiting lends to streamPacket through a member for the length of one receive call.
 */
#include "tools/datagram/StreamForwarder.h"

#include <arpa/inet.h>
#include <sys/uio.h>

namespace {

sockaddr_in addressOf(const IpEndpointName& end) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(static_cast<uint32_t>(end.address));
    address.sin_port = htons(static_cast<uint16_t>(end.port));
    return address;
}

}  // namespace

StreamForwarder::StreamForwarder(const TUIO::TuioEndpoint& from) : receiver(from) {}

std::size_t StreamForwarder::receiveWaiting(const Observer& observer) {
    observing = &observer;
    taken = 0;
    receiver.receive(*this);
    observing = nullptr;
    return taken;
}

void StreamForwarder::streamPacket(int, const char* data, std::size_t size, const IpEndpointName& far,
                                   const IpEndpointName& near) {
    ++taken;
    ++receivedDatagrams;
    receivedBytes += size;
    // An iovec has no const form, so the cast is needed; targets must only read these bytes,
    // because the observer gets the same buffer afterwards.
    iovec part{const_cast<char*>(data), size};
    mmsghdr message{};
    message.msg_hdr.msg_iov = &part;
    message.msg_hdr.msg_iovlen = 1;
    for (auto& target : targets) target->send(&message, 1);
    if (!*observing) return;
    ReceivedDatagram datagram{reinterpret_cast<const unsigned char*>(data), size, addressOf(far), addressOf(near), {}};
    clock_gettime(CLOCK_REALTIME, &datagram.arrival);
    (*observing)(datagram);
}
