/*
 * Chooses the receiver by the endpoint's kind; details reach only the UDP one, as a stream
 * forwarder takes just the endpoint.
 */
#include "tools/datagram/PacketForwarder.h"

#include "tools/datagram/DatagramForwarder.h"
#include "tools/datagram/StreamForwarder.h"

std::unique_ptr<PacketForwarder> openForwarder(const TUIO::TuioEndpoint& from, PacketForwarder::Details details) {
    if (from.isStream()) return std::make_unique<StreamForwarder>(from);
    return std::make_unique<DatagramForwarder>(from.getPort(), details, from.getHost());
}
