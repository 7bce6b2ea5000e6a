/*
 * Resolves HOST:PORT once into a socket address ready for sending. parse splits and checks the
 * text, then resolve looks up the host.
 */
#include "tools/common/UdpAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"

UdpAddress UdpAddress::resolve(const std::string& option, const std::string& host, int port) {
    if (host.empty()) throw OptionError(option + " wants a host name or address");
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        throw OptionError("unknown host '" + host + "'");
    UdpAddress result;
    // The AF_INET hint ensures an IPv4 result, which fits sockaddr_in. It is copied before the
    // list is freed; the lookup had no service, so the port is filled in afterwards.
    std::memcpy(&result.address, found->ai_addr, sizeof result.address);
    freeaddrinfo(found);
    result.address.sin_port = htons(static_cast<uint16_t>(port));
    result.text = host + ":" + std::to_string(port);
    return result;
}

UdpAddress UdpAddress::parse(const std::string& option, const std::string& text) {
    std::string::size_type colon = text.rfind(':');
    // Refuses "host", ":3333" and "host:" alike.
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        throw OptionError(option + " wants HOST:PORT, not '" + text + "'");
    int port = wholeNumberValue(option + " port", text.substr(colon + 1), 1, 65535);
    return resolve(option, text.substr(0, colon), port);
}

bool UdpAddress::loopsBackTo(int localPort) const {
    uint32_t host = ntohl(address.sin_addr.s_addr);
    bool local = (host >> 24) == 127 || host == INADDR_ANY;
    return local && ntohs(address.sin_port) == localPort;
}
