/*
 * Turns the command line into a WebOptions and holds the help text that describes it. parse ties
 * each option to a field or a callback, lets the parser go through the arguments, and then rejects
 * leftovers. An option that is not given keeps the value WebOptions initialises it with, and
 * unusable input leaves as an OptionError rather than as a half-filled result.
 */
#include "tools/web/WebOptions.h"

#include <vector>

#include "tools/common/EndpointValue.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"
#include "tools/http/HttpAddress.h"

WebOptions WebOptions::parse(int argc, const char* const argv[]) {
    WebOptions o;
    OptionParser parser;
    parser.flag({"-h", "--help"}, o.help);
    parser.flag({"--version"}, o.version);
    // The callbacks write to o by reference, so they have to run while it is alive, which is
    // inside parser.parse below.
    parser.value({"--port"}, [&](const std::string& option, const std::string& value) {
        o.from = sourceValue(option, value, 1);
        // port is a copy of what from holds; setting one without the other would leave them
        // disagreeing.
        o.port = o.from.getPort();
    });
    parser.value({"--http"}, [&](const std::string& option, const std::string& value) {
        HttpAddress http = HttpAddress::parse(option, value);
        o.httpAddress = http.address;
        o.httpPort = http.port;
    });
    parser.value({"--source"}, [&](const std::string& option, const std::string& value) {
        // Each use adds to the choice, and a value that add turns down is reported with the
        // option's name.
        if (!o.sources.add(value)) throw OptionError(option + " wants a source's name or id, not '" + value + "'");
    });
    parser.value({"--allow-host"}, [&](const std::string& option, const std::string& value) {
        o.allowedHosts.push_back(allowedHostValue(option, value));
    });
    std::vector<std::string> positional = parser.parse(argc, argv);
    // Help and version win over leftovers: "--help extra" returns with help set, while "extra"
    // alone throws.
    if (o.help || o.version) return o;
    // Only the first leftover is named: for "a b" the message says 'a'.
    if (!positional.empty()) throw OptionError("unexpected argument '" + positional.front() + "'");
    return o;
}

std::string WebOptions::usage() {
    // The figures are typed in, so 3333 and 8080 have to follow the initialisers in WebOptions by
    // hand. endpointHelp is made a std::string because + cannot join two plain character arrays.
    return "Usage: marovin-web [options]\n"
           "Receives TUIO on a UDP port like the viewer, or over a stream, and serves the\n"
           "table to browsers: a page that draws it live, and two WebSocket streams for\n"
           "applications.\n"
           "\n"
           "Options:\n"
           "  --port N          UDP port for TUIO, 1 to 65535 (3333), or an endpoint to\n"
           "                    receive it from, such as tcp-listen://:3333\n"
           "  --http HOST:PORT  where to serve HTTP (127.0.0.1:8080), a host name or IPv4\n"
           "                    address; 0.0.0.0:8080 opens it to the network, port 0\n"
           "                    takes a free one\n"
           "  --allow-host NAME a name that browsers may reach it by, besides its\n"
           "                    addresses and this machine's name; repeatable\n"
           "  --source NAME|ID  show only this source on the page and /events: its id (0\n"
           "                    for trackers that send no name), or its name with or\n"
           "                    without @ and its address; may be repeated (every source)\n"
           "  -h, --help        show this text\n"
           "  --version         show the version\n"
           "\n"
           "Paths:\n"
           "  /                 the live page: the table, and a panel for each source with\n"
           "                    its frame rate, intervals, lost frames and a plot of its\n"
           "                    last minute; clicking a panel shows that source alone\n"
           "  /events           WebSocket, text: the complete state, then one JSON message\n"
           "                    per frame with its events in marovin-log --json's fields,\n"
           "                    and each second that second's marovin-log --stats --json\n"
           "                    line\n"
           "  /osc              WebSocket, binary: every TUIO datagram (or packet of a\n"
           "                    stream) as it was received\n"
           "\n"
           "\n" +
           std::string(endpointHelp) +
           "\n"
           "At most 64 clients at once, 16 from one address other than the loopback. A\n"
           "browser's WebSocket is refused when it calls the server by another name.\n"
           "Once it listens it prints the page's address on standard output. SIGINT\n"
           "(Ctrl-C) or SIGTERM closes the streams and ends it with status 0; a port that\n"
           "cannot be opened gives status 1, a bad option or endpoint status 2.\n";
}
