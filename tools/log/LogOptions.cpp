/*
 * Turns the command line of marovin-log into a LogOptions and holds its help text. Options are
 * first registered with the parser, each writing into the result or checking its value; rules that
 * involve more than one option, and the positional port or endpoint, are settled after the whole
 * line has been parsed, so the order of the arguments does not matter to them. What cannot be
 * accepted is reported by throwing OptionError.
 */
#include "tools/log/LogOptions.h"

#include <vector>

#include "tools/common/EndpointValue.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"

namespace {

// Stays below 2147483647, the largest value of a 32-bit int.
const int mostEvents = 2000000000;
const double maxDuration = 1e7;  // seconds, about four months
const double shortestInterval = 0.01;  // seconds: shorter ones would hold few frames

}  // namespace

LogOptions LogOptions::parse(int argc, const char* const argv[]) {
    LogOptions o;
    OptionParser parser;
    parser.flag({"-h", "--help"}, o.help);
    parser.flag({"--version"}, o.version);
    parser.flag({"--json"}, o.json);
    // The range starts at 1, so a count of 0 is refused and does not mean unlimited, unlike a
    // duration of 0.
    parser.value({"-c", "--count"}, [&](const std::string& option, const std::string& value) {
        o.count = wholeNumberValue(option, value, 1, mostEvents);
    });
    parser.value({"--duration"}, [&](const std::string& option, const std::string& value) {
        o.durationSeconds = secondsValue(option, value, 0, maxDuration);
    });
    parser.flag({"-t", "--timestamps"}, o.timestamps);
    parser.flag({"--objects"}, o.objects);
    parser.flag({"--cursors"}, o.cursors);
    parser.flag({"--blobs"}, o.blobs);
    parser.flag({"--no-refresh"}, o.noRefresh);
    // Each use adds to the set of sources, so the option may be repeated, whereas a second --read
    // replaces the first.
    parser.value({"--source"}, [&](const std::string& option, const std::string& value) {
        if (!o.sources.add(value)) throw OptionError(option + " wants a source's name or id, not '" + value + "'");
    });
    parser.value({"--read"}, [&](const std::string& option, const std::string& value) {
        // An empty name must not get through: an empty readFile is what later stands for listening
        // instead of reading a capture.
        if (value.empty()) throw OptionError(option + " wants a capture file");
        o.readFile = value;
    });
    parser.flag({"--stats"}, o.stats);
    // Remembers that the option was present, because the value alone cannot tell: --interval 1
    // gives the same number as the default.
    bool intervalGiven = false;
    parser.value({"--interval"}, [&](const std::string& option, const std::string& value) {
        o.intervalSeconds = secondsValue(option, value, shortestInterval, maxDuration);
        intervalGiven = true;
    });
    std::vector<std::string> positional = parser.parse(argc, argv);
    // Returns before the checks below, so that --help together with, say, an --interval lacking
    // its --stats still shows the help.
    if (o.help || o.version) return o;
    // Checked here and not in the handler of --interval, since --stats may follow it on the
    // command line.
    if (intervalGiven && !o.stats) throw OptionError("--interval needs --stats");
    // Names the first argument too many: for "3333 4444" that is 4444.
    if (positional.size() > 1) throw OptionError("unexpected argument '" + positional[1] + "'");
    if (!positional.empty()) {
        const std::string& given = positional[0];
        // Decided after parsing, so "3333 --read FILE" and "--read FILE 3333" mean the same.
        if (o.readFile.empty()) {
            o.from = sourceValue(given.find(':') == std::string::npos ? "the port" : "the endpoint", given, 0);
            o.port = o.from.getPort();
        } else {
            // The lower bound is 1 because a port of 0 makes CaptureFeed choose the capture's most
            // common port, which is what leaving the argument out is for.
            o.port = portValue("the port", given, 1);  // a capture's, no endpoint
        }
        // Lets the program tell a port that was typed from the default one, which matters with
        // --read: without a given port the capture's most common one is read.
        o.portGiven = true;
    }
    return o;
}

std::string LogOptions::usage() {
    // The numbers in parentheses at the end of an entry are defaults, and the text also states
    // exit statuses; neither is derived from the code, so a change there has to be repeated here
    // by hand. Descriptions start after 22 characters. endpointHelp is wrapped in std::string
    // because two plain character pointers cannot be joined with +.
    return "Usage: marovin-log [options] [port]\n"
           "Listens for TUIO on the UDP port (3333) like the viewer, without a window, or\n"
           "receives it over TCP or a WebSocket from an endpoint given in the port's\n"
           "place (marovin-log tcp-listen://:3333), and prints one line per added, moved\n"
           "or removed object, cursor or blob, flushed at once, in the viewer's own\n"
           "format. Port 0 takes a free port. With --read it reads a capture instead, at\n"
           "full speed.\n"
           "\n"
           "Options:\n"
           "  --json              one JSON object per line instead, with every field of the\n"
           "                      entity, and one more line per frame of each profile\n"
           "                      (\"event\":\"refresh\")\n"
           "  -c, --count N       stop after N events (add, set and del lines)\n"
           "  --duration SECONDS  stop after this long; 0 runs until interrupted (0)\n"
           "  --read FILE         read the datagrams of a pcap capture (marovin-record's,\n"
           "                      tcpdump's) instead of listening: those to the port when\n"
           "                      one is given, else to the capture's most common port,\n"
           "                      each at once, its recorded time and sender standing for\n"
           "                      its arrival; --duration counts the capture's time\n"
           "  -t, --timestamps    begin each text line with its time in session seconds\n"
           "  --objects           only objects\n"
           "  --cursors           only cursors\n"
           "  --blobs             only blobs; the three may be combined (all of them)\n"
           "  --no-refresh        no refresh lines in JSON\n"
           "  --source NAME|ID    only this source: its id (0 for trackers that send no\n"
           "                      name), or its name with or without @ and its\n"
           "                      address; may be repeated (every source)\n"
           "  --stats             instead of events, one line per interval saying how the\n"
           "                      trackers are received: for each source and profile its\n"
           "                      frame rate, the median and 99th percentile of its frame\n"
           "                      intervals, late and missed frames and entities tracked,\n"
           "                      then datagrams, bytes and malformed datagrams; and one\n"
           "                      line for the whole run when it ends. --count counts\n"
           "                      these lines; --objects, --cursors and --blobs choose the\n"
           "                      profiles shown, --source the sources\n"
           "  --interval SECONDS  the length of a --stats interval (1)\n"
           "  -h, --help          show this text\n"
           "  --version           show the version\n"
           "\n" +
           std::string(endpointHelp) +
           "\n"
           "The listening line and errors go to standard error, so standard output holds\n"
           "the events alone. SIGINT (Ctrl-C) or SIGTERM ends it with status 0; a port\n"
           "that cannot be opened, or a capture that cannot be read or is damaged (read\n"
           "up to the damage), gives status 1, a bad option, port or endpoint status 2.\n"
           "A stream that is lost, or that cannot be had yet, is tried again, a line each\n"
           "time; what it brought stays until the tracker sends again.\n";
}
