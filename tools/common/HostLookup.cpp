/*
 * Sorts a host by the address families getaddrinfo finds for it.
 */
#include "tools/common/HostLookup.h"

#include <netdb.h>
#include <sys/socket.h>

HostReach lookUpHost(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return HostReach::Unknown;
    HostReach reach = HostReach::Unknown;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            reach = HostReach::Ipv4;
            break;
        }
        // No break here: an IPv4 address may still follow in the list, and it outranks IPv6.
        if (a->ai_family == AF_INET6) reach = HostReach::Ipv6Only;
    }
    freeaddrinfo(found);
    return reach;
}
