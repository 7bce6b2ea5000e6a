#ifndef MAROVIN_TOOLS_HTTP_HTTPADDRESS_H
#define MAROVIN_TOOLS_HTTP_HTTPADDRESS_H

#include <string>

// Where a program serves HTTP: an IPv4 address and a TCP port (0: a free
// one). A host name is looked up once, when it is read: the address it gave
// is the one served on and named in the program's serving line, so that no
// later lookup changes who can reach the page.
struct HttpAddress {
    std::string address = "127.0.0.1";  // numeric
    int port = 0;

    // Reads "HOST:PORT" (a host name or IPv4 address) for an option such as
    // --http; throws OptionError naming the option for anything else.
    static HttpAddress parse(const std::string& option, const std::string& value);
};

// Reads a host name that browsers may call the server by, for an option
// such as --allow-host: letters, digits, hyphens and dots; throws
// OptionError naming the option for anything else.
std::string allowedHostValue(const std::string& option, const std::string& value);

#endif
