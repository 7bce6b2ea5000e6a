#ifndef MAROVIN_TOOLS_COMMON_UDPADDRESS_H
#define MAROVIN_TOOLS_COMMON_UDPADDRESS_H

#include <netinet/in.h>

#include <string>

// An IPv4 address and UDP port to send to, with the text it was given as.
struct UdpAddress {
    sockaddr_in address{};
    std::string text;  // as the user wrote it, "HOST:PORT"

    // Throws OptionError naming the option for a host that does not resolve
    // to an IPv4 address; the port must already be in range.
    static UdpAddress resolve(const std::string& option, const std::string& host, int port);
    // Reads "HOST:PORT" for an option such as --to.
    static UdpAddress parse(const std::string& option, const std::string& text);

    // Whether sending here reaches a socket of this machine bound to the
    // port on every address: a program forwarding to it would feed itself.
    bool loopsBackTo(int localPort) const;
};

#endif
