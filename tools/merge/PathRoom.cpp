#include "tools/merge/PathRoom.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "ip/NetworkingUtils.h"

namespace {

constexpr int headerBytes = 20 + 8;  // IPv4 without options, UDP
constexpr int smallest = 576, largest = 65507, unknown = 1500;

}  // namespace

// Connecting a UDP socket sends nothing; it only picks the route, whose MTU
// the socket then reports.
int pathRoom(const TUIO::TuioEndpoint& to) {
    if (to.isStream()) return unknown;
    // oscpack's lookup, as the sender's own, gives 0 for a name it cannot resolve.
    const unsigned long address = GetHostByName(to.getHost().c_str());
    if (address == 0) return unknown;
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_addr.s_addr = htonl(static_cast<uint32_t>(address));
    destination.sin_port = htons(static_cast<uint16_t>(to.getPort()));
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return unknown;
    int mtu = 0;
    socklen_t size = sizeof mtu;
    bool known = connect(fd, reinterpret_cast<const sockaddr*>(&destination), sizeof destination) == 0 &&
                 getsockopt(fd, IPPROTO_IP, IP_MTU, &mtu, &size) == 0 && mtu > headerBytes;
    close(fd);
    return known ? std::clamp(mtu - headerBytes, smallest, largest) : unknown;
}
