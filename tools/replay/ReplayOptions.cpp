/*
 * Turns the command line of marovin-replay into a ReplayOptions and holds its help text. The
 * receiver can be named in two ways, by --host and --port or by --to, so their values are first
 * kept in locals and settled into one address or one stream after parsing. Mixing the two ways is
 * an error. On a normal return the file is set, and stream has a value only for a stream endpoint.
 */
#include "tools/replay/ReplayOptions.h"

#include <vector>

#include "tools/common/EndpointValue.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"

namespace {

// The upper bound of --speed; the help text states it as well, so the two have to change together.
const double fastestSpeed = 1000;

}  // namespace

ReplayOptions ReplayOptions::parse(int argc, const char* const argv[]) {
    ReplayOptions o;
    std::string host = "127.0.0.1";
    int port = 3333;
    // Whether an option was given cannot be told from its value: --port 3333 equals the default,
    // yet beside --to it must still be refused.
    bool hostGiven = false, portGiven = false;
    std::string to;
    OptionParser parser;
    parser.flag({"-h", "--help"}, o.help);
    parser.flag({"--version"}, o.version);
    parser.flag({"--loop"}, o.loop);
    parser.value({"--host"}, [&](const std::string& option, const std::string& value) {
        if (value.empty()) throw OptionError(option + " wants a host name or address");
        host = value;
        hostGiven = true;
    });
    parser.value({"--port"}, [&](const std::string& option, const std::string& value) {
        port = wholeNumberValue(option, value, 1, 65535);
        portGiven = true;
    });
    parser.value({"--to"}, [&](const std::string& option, const std::string& value) {
        // An empty to means below that --to was not given, so an empty value has to be refused
        // here or it would quietly select the default receiver.
        if (value.empty()) throw OptionError(option + " wants an endpoint");
        to = value;
    });
    // 0 is allowed and means no pacing at all; the replay divides by the speed only when it is
    // above 0.
    parser.value({"--speed"}, [&](const std::string& option, const std::string& value) {
        o.speed = numberValue(option, value, 0, fastestSpeed);
    });
    // Starts at 1 because 0 in filterPort stands for no filter given, which selects the file's
    // most common port.
    parser.value({"--filter-port"}, [&](const std::string& option, const std::string& value) {
        o.filterPort = wholeNumberValue(option, value, 1, 65535);
    });
    std::vector<std::string> positional = parser.parse(argc, argv);
    // Before any host is resolved, so asking for help needs neither a file nor a name lookup.
    if (o.help || o.version) return o;
    if (positional.empty()) throw OptionError("the file to replay is missing");
    if (positional.size() > 1) throw OptionError("unexpected argument '" + positional[1] + "'");
    o.file = positional[0];
    if (to.empty()) {
        o.to = UdpAddress::resolve("--host", host, port);
        return o;
    }
    // Reached only with --to; without it the function has already returned with the address from
    // --host and --port.
    if (hostGiven || portGiven) throw OptionError("--to names the receiver in place of --host and --port");
    TUIO::TuioEndpoint endpoint = destinationValue("--to", to);
    // The replay looks at stream first, so to keeps its default for a stream endpoint. A UDP
    // endpoint without a host goes to this machine, at the endpoint's own port.
    if (endpoint.isStream())
        o.stream = endpoint;
    else
        o.to = UdpAddress::resolve("--to", endpoint.getHost().empty() ? "127.0.0.1" : endpoint.getHost(),
                                   endpoint.getPort());
    return o;
}

// Both forms of the command line are shown because --to excludes --host and --port, as parse
// enforces.
std::string ReplayOptions::usage() {
    return "Usage: marovin-replay [--host H] [--port N] [--speed X] [--loop] [--filter-port P] FILE\n"
           "   or: marovin-replay --to ENDPOINT [--speed X] [--loop] [--filter-port P] FILE\n"
           "Sends the UDP datagrams of a pcap file to a receiver, in file order and at the\n"
           "pace they were recorded: each one at its recorded time from the first. The file\n"
           "may be marovin-record's or one that tcpdump wrote on any interface (Ethernet,\n"
           "Linux cooked capture, raw IP, loopback).\n"
           "\n"
           "Options:\n"
           "  --host H           receiver's host name or IPv4 address (127.0.0.1)\n"
           "  --port N           receiver's UDP port, 1 to 65535 (3333)\n"
           "  --to ENDPOINT      the receiver as an endpoint, in place of --host and\n"
           "                     --port: over TCP or a WebSocket the replay begins once a\n"
           "                     receiver is connected\n"
           "  --speed X          play X times as fast, up to 1000; 0 sends as fast as\n"
           "                     possible (1)\n"
           "  --loop             start again at the end, until interrupted\n"
           "  --filter-port P    replay the datagrams sent to UDP port P (the most common\n"
           "                     destination port in the file)\n"
           "  -h, --help         show this text\n"
           "  --version          show the version\n"
           "\n"
           "Packets that are not UDP over IPv4, IPv6 and IP fragments are skipped and\n"
           "counted in the closing line. A line a second on standard error shows the\n"
           "progress, and a line says each wait of more than 5 s for the next datagram\n"
           "before it begins. A file cut short or damaged (a packet's time beyond 2262\n"
           "too) is replayed up to the damage, which a last line reports, with status 1;\n"
           "a file it cannot read also gives status 1, a bad option, host or endpoint\n"
           "status 2. SIGINT (Ctrl-C) or SIGTERM ends it with status 0, at any speed.\n"
           "Over a stream, a receiver that falls more than a second behind (at --speed 0,\n"
           "say) loses what waited for it.\n"
           "\n" +
           std::string(endpointHelp);
}
