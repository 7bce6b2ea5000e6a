#include "tools/datagram/UdpDestination.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

UdpDestination::UdpDestination(const UdpAddress& to, Waiting waiting)
    : address(to), sendFlags(waiting == Waiting::Never ? MSG_DONTWAIT : 0) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("cannot make a UDP socket: ") + std::strerror(errno));
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address.address), sizeof address.address) != 0) {
        std::string reason = std::strerror(errno);
        close(fd);
        throw std::runtime_error("cannot send to " + address.text + ": " + reason);
    }
}

UdpDestination::~UdpDestination() { close(fd); }

// sendmmsg stops at the first datagram that fails and, when some went
// before it, drops the error: that datagram is then the first of the next
// call, which either sends it (a refusal is reported once) or fails it again.
void UdpDestination::send(mmsghdr* batch, unsigned count) {
    unsigned done = 0;
    bool failedBefore = false;  // whether batch[done] has met an error already
    while (done < count) {
        int sent = sendmmsg(fd, batch + done, count - done, sendFlags);
        if (sent > 0) {
            for (unsigned i = done; i < done + unsigned(sent); ++i) sentBytes += batch[i].msg_len;
            sentDatagrams += unsigned(sent);
            done += unsigned(sent);
            failedBefore = done < count;
            failedDatagrams += failedBefore;
            continue;
        }
        if (errno == EINTR) continue;
        if (!failedBefore) ++failedDatagrams;
        if (errno == ECONNREFUSED && !failedBefore) {
            failedBefore = true;  // the refusal was for an earlier datagram: send this one again
            continue;
        }
        ++done;  // a full queue or anything else: this one is given up
        failedBefore = false;
    }
}

std::string UdpDestination::report() const {
    return address.text + ": " + std::to_string(sentDatagrams) + " datagrams, " + std::to_string(sentBytes) +
           " bytes, " + std::to_string(failedDatagrams) + " send errors";
}
