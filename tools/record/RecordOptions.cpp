/*
 * Turns the command line of marovin-record into a RecordOptions and holds its help text. The
 * options registered with the parser fill in the result while the parser runs, and the arguments
 * left over come back as positional ones. What depends on more than one argument is checked after
 * that, when all of them have been read. A command line that cannot be used ends in an
 * OptionError, not in a half-filled result.
 */
#include "tools/record/RecordOptions.h"

#include <vector>

#include "tools/common/EndpointValue.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"

RecordOptions RecordOptions::parse(int argc, const char* const argv[]) {
    RecordOptions o;
    OptionParser parser;
    parser.flag({"-h", "--help"}, o.help);
    parser.flag({"--version"}, o.version);
    // The handlers hold o by reference, so they are good only within this call, as the parser that
    // keeps them is.
    parser.value({"--port"}, [&](const std::string& option, const std::string& value) {
        o.from = sourceValue(option, value, 1);
    });
    parser.value({"--forward"}, [&](const std::string& option, const std::string& value) {
        o.forward = destinationValue(option, value);
    });
    parser.flag({"--force"}, o.force);
    std::vector<std::string> positional = parser.parse(argc, argv);
    // Help and version come before the checks below, so --help works without a FILE; an error
    // thrown while parsing still comes first.
    if (o.help || o.version) return o;
    if (positional.empty()) throw OptionError("the file to record into is missing");
    // Names the first argument that is too many: for "a.pcap b.pcap" the message quotes b.pcap.
    if (positional.size() > 1) throw OptionError("unexpected argument '" + positional[1] + "'");
    o.file = positional[0];
    // Checked here and not in the handler of --forward, because a --port may follow it on the
    // command line and from would still hold its default there. A packet sent back to the
    // receiving port would be recorded and forwarded again without end.
    if (o.forward && loopsBack(o.from, *o.forward))
        throw OptionError("--forward " + destinationText(*o.forward) + " would send everything back to itself");
    return o;
}

// The defaults in brackets, such as 3333, are written out by hand, so a changed default has to be
// changed here too.
std::string RecordOptions::usage() {
    return "Usage: marovin-record [--port N] [--forward HOST:PORT] [--force] FILE\n"
           "Receives TUIO datagrams on a UDP port and writes each one to FILE as it\n"
           "arrives, with its arrival time and its sender's address and port, as an\n"
           "IPv4/UDP packet of a pcap file (raw IPv4), the format that tcpdump writes and\n"
           "Wireshark, tshark and marovin-replay read. A TCP or WebSocket stream is\n"
           "recorded as what it carries: each OSC packet as one UDP datagram from the\n"
           "stream's far end to its near end (their addresses and ports), stamped when\n"
           "it was read.\n"
           "\n"
           "Options:\n"
           "  --port N              UDP port to receive on, 1 to 65535 (3333), or an\n"
           "                        endpoint to receive from, such as tcp://table:3333\n"
           "  --forward HOST:PORT   also send every packet on, unchanged, so that the\n"
           "                        recorder can sit between a tracker and an\n"
           "                        application; or to an endpoint\n"
           "  --force               replace FILE when it exists (kept by default)\n"
           "  -h, --help            show this text\n"
           "  --version             show the version\n"
           "\n" +
           std::string(endpointHelp) +
           "\n"
           "A line a second on standard error counts the datagrams and bytes so far. The\n"
           "file is flushed every second and holds whole packets only, so a recording cut\n"
           "short by a crash loses at most its last second. SIGINT (Ctrl-C) or SIGTERM\n"
           "closes the file and ends it with status 0. A bad option or endpoint gives\n"
           "status 2; a file that exists without --force, one it cannot create or write,\n"
           "or a port it cannot listen on, status 1.\n";
}
