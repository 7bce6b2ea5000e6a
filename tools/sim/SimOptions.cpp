/*
 * Turns the command line of marovin-sim into a SimOptions, and holds the help text that describes
 * it. SimOptions::parse starts from the defaults in the struct and registers one handler per
 * option; the handlers check their values and write them into the result while the parser runs.
 * The destination is kept as text until everything else has been accepted, and is then resolved. A
 * value that cannot be used ends the parse with OptionError, so the caller gets no half-filled
 * options.
 */
#include "tools/sim/SimOptions.h"

#include <vector>

#include "tools/common/EndpointValue.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"

namespace {

// This bound and the two below are also written out as numbers in the usage text, which has to be
// changed along with them.
const int maxFramesPerSecond = 1000;
const int maxFullStateInterval = 3600;
const int maxAspectSide = 100;
// A source name is sent with "@" and the sender's address; the bound keeps
// the source message and the largest alive lists inside one 1500-byte datagram
// (in TUIO 2.0 the frm and one alv of every kind's ids together).
const std::size_t longestSource = 200;

// "W:H", two whole numbers such as 16:9.
void readAspect(const std::string& option, const std::string& value, SimOptions& o) {
    // Splits at the first colon: "16:9" gives "16" and "9". For "4:3:2" the second part is "3:2",
    // and wholeNumberValue has to judge it.
    std::size_t colon = value.find(':');
    if (colon == std::string::npos) throw OptionError(option + " wants W:H such as 16:9, not '" + value + "'");
    // The width is stored before the height is checked. That does no harm, because parse works on
    // a local SimOptions that is dropped when an exception leaves it.
    o.aspectWidth = wholeNumberValue(option, value.substr(0, colon), 1, maxAspectSide);
    o.aspectHeight = wholeNumberValue(option, value.substr(colon + 1), 1, maxAspectSide);
}

}  // namespace

// The handlers capture o and to by reference, so both are declared before the parser and live
// until it has run.
SimOptions SimOptions::parse(int argc, const char* const argv[]) {
    SimOptions o;
    // The default has to agree with SimOptions::to and toText in the header. Those members are
    // what a caller sees after --help or --version, where this text is not resolved.
    std::string to = "127.0.0.1:3333";
    OptionParser parser;
    parser.flag({"-h", "--help"}, o.help);
    parser.flag({"--version"}, o.version);
    parser.value({"--to"}, [&](const std::string&, const std::string& value) { to = value; });
    parser.value({"--http"}, [&](const std::string& option, const std::string& value) {
        o.http = HttpAddress::parse(option, value);
    });
    // Adds to the list where the other handlers replace a value, which is what makes the option
    // repeatable.
    parser.value({"--allow-host"}, [&](const std::string& option, const std::string& value) {
        o.allowedHosts.push_back(allowedHostValue(option, value));
    });
    // The lower bound of 1 matters as much as the upper one, since the shortest time between
    // frames is 1/N s.
    parser.value({"--fps"}, [&](const std::string& option, const std::string& value) {
        o.framesPerSecond = wholeNumberValue(option, value, 1, maxFramesPerSecond);
    });
    // An empty name is refused because an empty source already means that no source messages are
    // sent. Leaving the option out is the way to ask for that.
    parser.value({"--source"}, [&](const std::string& option, const std::string& value) {
        // The sender adds "@" and its address itself.
        if (value.empty() || value.find('@') != std::string::npos)
            throw OptionError(option + " wants a name without '@', not '" + value + "'");
        // A name of exactly 200 passes and one of 201 is refused. It is checked here so that the
        // user hears of it at the start and not when a datagram grows too big.
        if (value.size() > longestSource)
            throw OptionError(option + " wants a name of at most " + std::to_string(longestSource) + " characters");
        o.source = value;
    });
    // 0 means off in SimOptions and cannot be given here; the periodic state stays off when the
    // option is left out.
    parser.value({"--full-state"}, [&](const std::string& option, const std::string& value) {
        o.fullStateSeconds = wholeNumberValue(option, value, 1, maxFullStateInterval);
    });
    parser.value({"--out-version"}, [&](const std::string& option, const std::string& value) {
        o.outVersion = versionValue(option, value);
    });
    parser.value({"--aspect"},
                 [&](const std::string& option, const std::string& value) { readAspect(option, value, o); });
    // The handlers above run inside this call, so o and to hold the user's values only after it.
    std::vector<std::string> positional = parser.parse(argc, argv);
    // Returns before the checks below, so asking for help works even with a stray argument and
    // without a name lookup. The destination then still has its default.
    if (o.help || o.version) return o;
    if (!positional.empty()) throw OptionError("unexpected argument '" + positional.front() + "'");
    // Resolved last, so that a bad option is told before a slow name lookup.
    o.to = destinationValue("--to", to);
    // Built from the resolved endpoint and not from what the user typed, so it has the form in
    // which the tools write an endpoint.
    o.toText = destinationText(o.to);
    return o;
}

// The defaults and limits in this text are plain characters and are not taken from the code: 60
// frames, 1 to 1000, 1 to 3600, 1 to 100, 4:3 and the id bound 65535 must be kept in step by hand.
std::string SimOptions::usage() {
    // Neighbouring literals are joined by the compiler before any + applies. The two shared
    // passages are converted to std::string so that + joins text around them.
    return "Usage: marovin-sim [options]\n"
           "A surface in the browser that sends real TUIO: place, drag, turn and remove\n"
           "tagged objects, touch with the mouse or with fingers on a touch screen, make\n"
           "blobs, and see what goes out. Programs drive it too, over the same WebSocket\n"
           "of JSON commands that the page uses.\n"
           "\n"
           "Options:\n"
           "  --to ENDPOINT         where to send TUIO (127.0.0.1:3333, over UDP):\n"
           "                        tcp-listen://:3333 serves every receiver that\n"
           "                        connects, tcp://HOST:PORT and ws://HOST:PORT/PATH\n"
           "                        connect to one\n"
           "  --http HOST:PORT      where to serve the page (127.0.0.1:8081), a host name\n"
           "                        or IPv4 address; 0.0.0.0:8081 opens it to the network,\n"
           "                        port 0 takes a free one\n"
           "  --allow-host NAME     a name that browsers may reach it by, besides its\n"
           "                        addresses and this machine's name; repeatable\n"
           "  --fps N               at most N frames per second, 1 to 1000 (60): a change\n"
           "                        goes out at once, but never sooner than 1/N s after\n"
           "                        the last frame\n"
           "  --source NAME         name the simulator in every bundle: NAME@its address\n"
           "                        (unnamed)\n"
           "  --full-state SECONDS  also send the complete state every SECONDS, 1 to 3600\n"
           "                        (off)\n" +
           std::string(outVersionUsage) +
           "  --aspect W:H          the surface's shape on the page, 1 to 100 each (4:3)\n"
           "  -h, --help            show this text\n"
           "  --version             show the version\n"
           "\n"
           "Paths:\n"
           "  /                     the page\n"
           "  /commands             WebSocket, text: JSON commands in, the scene out\n"
           "\n" +
           std::string(endpointHelp) +
           "\n"
           "At most 64 objects, 64 blobs and 64 touches at once; symbol and blob ids 0 to\n"
           "65535. A command that is malformed, too large or past a bound closes its own\n"
           "connection with one line on standard error. Once it listens it prints the\n"
           "page's address on standard output. SIGINT (Ctrl-C) or SIGTERM withdraws\n"
           "everything from the receiver and ends it with status 0; a port that cannot be\n"
           "opened gives status 1, a bad option, host or endpoint status 2.\n";
}
