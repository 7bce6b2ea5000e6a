#include "tools/relay/RelayOptions.h"

#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"

RelayOptions RelayOptions::parse(int argc, const char* const argv[]) {
    RelayOptions o;
    OptionParser parser;
    parser.flag({"-h", "--help"}, o.help);
    parser.flag({"--version"}, o.version);
    parser.value({"--port"}, [&](const std::string& option, const std::string& value) {
        o.port = wholeNumberValue(option, value, 1, 65535);
    });
    parser.value({"--to"}, [&](const std::string& option, const std::string& value) {
        o.destinations.push_back(UdpAddress::parse(option, value));
    });
    std::vector<std::string> positional = parser.parse(argc, argv);
    if (o.help || o.version) return o;
    if (!positional.empty()) throw OptionError("unexpected argument '" + positional.front() + "'");
    if (o.destinations.empty()) throw OptionError("at least one --to HOST:PORT is needed");
    for (const UdpAddress& to : o.destinations)
        if (to.loopsBackTo(o.port)) throw OptionError("--to " + to.text + " would send everything back to itself");
    return o;
}

std::string RelayOptions::usage() {
    return "Usage: marovin-relay [--port N] --to HOST:PORT [--to HOST:PORT ...]\n"
           "Receives datagrams on a UDP port and sends each one on, unchanged and in order,\n"
           "to every destination, so that several applications can listen to one tracker.\n"
           "It does not read what it forwards: any datagram passes as it came.\n"
           "\n"
           "Options:\n"
           "  --port N        UDP port to receive on, 1 to 65535 (3333)\n"
           "  --to HOST:PORT  a destination; give it once for each\n"
           "  -h, --help      show this text\n"
           "  --version       show the version\n"
           "\n"
           "A destination that is down or slow loses what it cannot take and holds up no\n"
           "other; it gets the datagrams again as soon as it is back. SIGUSR1 prints a\n"
           "report on standard error: what was received, and per destination the datagrams\n"
           "and bytes forwarded and the send errors (datagrams refused by a receiver that\n"
           "was down, or that could not be sent at once). SIGINT (Ctrl-C) or SIGTERM prints\n"
           "it too and ends the relay with status 0. A bad option, value or host gives\n"
           "status 2, a port it cannot listen on status 1.\n";
}
