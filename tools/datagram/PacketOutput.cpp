/*
 * Opens the output an endpoint calls for, and lets a single packet go out as a batch of one.
 */
#include "tools/datagram/PacketOutput.h"

#include <sys/uio.h>

#include "tools/common/OptionParser.h"
#include "tools/common/UdpAddress.h"
#include "tools/datagram/StreamOutput.h"
#include "tools/datagram/UdpDestination.h"

void PacketOutput::send(const void* data, std::size_t size) {
    // iovec has no const form, hence the cast.
    iovec part{const_cast<void*>(data), size};
    mmsghdr message{};
    message.msg_hdr.msg_iov = &part;
    message.msg_hdr.msg_iovlen = 1;
    send(&message, 1);
}

std::unique_ptr<PacketOutput> openOutput(const TUIO::TuioEndpoint& to) {
    if (to.isStream()) return std::make_unique<StreamOutput>(to);
    std::string host = to.getHost().empty() ? "127.0.0.1" : to.getHost();
    try {
        return std::make_unique<UdpDestination>(UdpAddress::resolve("", host, to.getPort()));
    } catch (const OptionError& error) {
        // Rethrown as the std::runtime_error that openOutput promises its callers, with the same
        // text.
        throw std::runtime_error(error.what());
    }
}
