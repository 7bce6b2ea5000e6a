/*
 * Turns the command line of marovin-relay into a RelayOptions and holds its help text. The
 * handlers collect one source and a list of destinations while the parser runs. The checks after
 * it then make sure that there is somewhere to send to and that no destination leads back to the
 * source. The result is returned only when these hold, or early when just the help or the version
 * is wanted.
 */
#include "tools/relay/RelayOptions.h"

#include "tools/common/EndpointValue.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"

RelayOptions RelayOptions::parse(int argc, const char* const argv[]) {
    RelayOptions o;
    OptionParser parser;
    parser.flag({"-h", "--help"}, o.help);
    parser.flag({"--version"}, o.version);
    parser.value({"--port"}, [&](const std::string& option, const std::string& value) {
        o.from = sourceValue(option, value, 1);
    });
    // Appends where --port assigns: each --to adds one destination, and one given twice is kept
    // twice, since nothing here removes duplicates.
    parser.value({"--to"}, [&](const std::string& option, const std::string& value) {
        o.destinations.push_back(destinationValue(option, value));
    });
    std::vector<std::string> positional = parser.parse(argc, argv);
    // Leaves before the checks, so that --help alone is not refused for its missing --to; the
    // caller has to look at help and version before it uses destinations, which may be empty here.
    if (o.help || o.version) return o;
    // Everything the relay needs comes with an option, so a bare HOST:PORT without --to in front
    // is refused and not taken for a destination.
    if (!positional.empty()) throw OptionError("unexpected argument '" + positional.front() + "'");
    if (o.destinations.empty()) throw OptionError("at least one --to HOST:PORT is needed");
    // One looping destination is enough to refuse the whole command line, even when the others are
    // fine. This waits until parsing is over because --port may come after a --to, and each pair
    // has to be compared with the final source.
    for (const TUIO::TuioEndpoint& to : o.destinations)
        if (loopsBack(o.from, to))
            throw OptionError("--to " + destinationText(to) + " would send everything back to itself");
    return o;
}

// The shared endpointHelp goes in between two literals; making it a std::string first is what lets
// + join them.
std::string RelayOptions::usage() {
    return "Usage: marovin-relay [--port N] --to HOST:PORT [--to HOST:PORT ...]\n"
           "Receives packets, on a UDP port or over a TCP or WebSocket stream, and sends\n"
           "each one on, unchanged and in order, to every destination, so that several\n"
           "applications can listen to one tracker and one transport can reach another:\n"
           "UDP to TCP, TCP to UDP, UDP to a WebSocket and any other way round. It does\n"
           "not read what it forwards: any packet passes as it came.\n"
           "\n"
           "Options:\n"
           "  --port N          UDP port to receive on, 1 to 65535 (3333), or an endpoint\n"
           "                    to receive from, such as tcp-listen://:3333\n"
           "  --to HOST:PORT    a UDP destination, or an endpoint such as\n"
           "                    ws://127.0.0.1:8080/tuio; give it once for each\n"
           "  -h, --help        show this text\n"
           "  --version         show the version\n"
           "\n" +
           std::string(endpointHelp) +
           "\n"
           "A destination that is down or slow loses what it cannot take and holds up no\n"
           "other; it gets the packets again as soon as it is back. A listening stream\n"
           "destination (tcp-listen://) gives each receiver what comes after it connects;\n"
           "one that falls more than a second behind loses what waits for it. SIGUSR1\n"
           "prints a report on standard error: what was received, and per destination\n"
           "the packets and bytes forwarded and the send errors (datagrams refused by a\n"
           "receiver that was down, or that could not be sent at once) or, for a stream,\n"
           "its receivers and dropped backlogs. SIGINT (Ctrl-C) or SIGTERM prints it too\n"
           "and ends the relay with status 0. A bad option, value, host or endpoint gives\n"
           "status 2, a port it cannot listen on status 1.\n";
}
