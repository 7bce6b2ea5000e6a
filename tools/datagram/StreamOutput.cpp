/*
 * Sends each packet of a batch through one stream sender and words that sender's counts as a
 * report line.
 */
#include "tools/datagram/StreamOutput.h"

StreamOutput::StreamOutput(const TUIO::TuioEndpoint& to) : sender(to), text(sender.getEndpoint().toString()) {}

void StreamOutput::send(mmsghdr* batch, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        // Only the first part of a message is read, so a caller must put the whole packet into one
        // iovec.
        const iovec& part = batch[i].msg_hdr.msg_iov[0];
        sender.send(static_cast<const char*>(part.iov_base), part.iov_len);
    }
}

std::string StreamOutput::report() const {
    TUIO::StreamSender::Counts counts = sender.getCounts();
    return text + ": " + std::to_string(counts.packets) + " packets, " + std::to_string(counts.bytes) + " bytes, " +
           std::to_string(counts.receivers) + (counts.receivers == 1 ? " receiver, " : " receivers, ") +
           std::to_string(counts.backlogsDropped) + " backlogs dropped";
}
