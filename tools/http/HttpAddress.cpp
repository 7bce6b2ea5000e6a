/*
 * Turns option text into a numeric IPv4 address and port, or into a checked host name. Names are
 * resolved during parsing, so what comes back is ready to bind, and unusable text ends in an
 * OptionError.
 */
#include "tools/http/HttpAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>

#include "tools/common/HostLookup.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"

namespace {

// The host's first IPv4 address, in numbers.
std::string ipv4AddressOf(const std::string& option, const std::string& host) {
    if (host.empty()) throw OptionError(option + " wants a host name or address");
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        // This second lookup only picks the clearer message; both branches throw.
        if (lookUpHost(host) == HostReach::Ipv6Only)
            throw OptionError(option + " wants a host with an IPv4 address, not '" + host + "'");
        throw OptionError("unknown host '" + host + "'");
    }
    char text[INET_ADDRSTRLEN] = "";
    // The cast holds because the hints ask for AF_INET alone.
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    return text;
}

}  // namespace

HttpAddress HttpAddress::parse(const std::string& option, const std::string& value) {
    std::size_t colon = value.rfind(':');
    if (colon == std::string::npos) throw OptionError(option + " wants HOST:PORT, not '" + value + "'");
    HttpAddress parsed;
    // The port is read first, so a bad one costs no lookup.
    parsed.port = wholeNumberValue(option, value.substr(colon + 1), 0, 65535);
    parsed.address = ipv4AddressOf(option, value.substr(0, colon));
    return parsed;
}

std::string allowedHostValue(const std::string& option, const std::string& value) {
    bool plain = std::all_of(value.begin(), value.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '.';
    });
    // 253 characters is the longest DNS name in text form.
    if (value.empty() || value.size() > 253 || !plain)
        throw OptionError(option + " wants a host name such as table.example, not '" + value + "'");
    return value;
}
