#ifndef MAROVIN_TOOLS_HTTP_HTTPADDRESS_H
#define MAROVIN_TOOLS_HTTP_HTTPADDRESS_H

#include <string>

// Where a program serves HTTP: a numeric IPv4 address, so that no name
// lookup decides who can reach the page, and a TCP port (0: a free one).
struct HttpAddress {
    std::string address = "127.0.0.1";
    int port = 0;

    // Reads "ADDR:PORT" for an option such as --http; throws OptionError
    // naming the option for anything else.
    static HttpAddress parse(const std::string& option, const std::string& value);
};

#endif
