/*
 * Turns the command line into LogOptions. The flags are tied to fields of the result, the parser
 * fills them and returns the remaining arguments, and at most one of those is accepted, as the
 * port. Unusable input ends in an OptionError instead of a half-filled result.
 */
#include "tools/LogOptions.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "tools/OptionParser.h"

namespace {

// Digits with an optional sign, and nothing else, within the range of an
// int, so that no value reaches the client cut down to another port.
bool readPort(const std::string& text, int& port) {
    // strtol would skip leading space and read an empty text as 0, so both are refused first.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    // strtol leaves errno alone on success, so an old ERANGE would look like a failure.
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    // The int bounds matter where long is wider: 4294970629 would otherwise be cut to 3333 by a
    // 32-bit int.
    if (*end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    port = static_cast<int>(value);
    return true;
}

}  // namespace

LogOptions LogOptions::parse(int argc, const char* const argv[]) {
    LogOptions o;
    OptionParser parser;
    parser.flag({"-h", "--help"}, o.help);
    parser.flag({"--version"}, o.version);
    parser.flag({"--json"}, o.json);
    std::vector<std::string> positional = parser.parse(argc, argv);
    // Returns before the positional checks, so --help with a bad port still shows the help.
    if (o.help || o.version) return o;
    if (positional.size() > 1) throw OptionError("unexpected argument '" + positional[1] + "'");
    if (!positional.empty() && !readPort(positional[0], o.port))
        throw OptionError("the port must be a number, not '" + positional[0] + "'");
    return o;
}

std::string LogOptions::usage() {
    return "usage: marovin-log [--json] [port]\n"
           "Listens for TUIO on the UDP port (3333) like the viewer, without a window, and\n"
           "prints one line per added, moved or removed object or cursor, flushed at once.\n"
           "\n"
           "  --json      one JSON object per line instead, with every field of the\n"
           "              entity, and one more line per frame (\"event\":\"refresh\")\n"
           "  -h, --help  show this text\n"
           "  --version   show the version\n"
           "\n"
           "The listening line and errors go to standard error, so standard output holds\n"
           "the events alone. SIGINT (Ctrl-C) or SIGTERM ends it with status 0; a port\n"
           "that cannot be opened gives status 1, a bad option status 2.\n";
}
