/*
 * Turns the merge tool's command line into a MergeOptions. Handlers registered on the parser check
 * and store each value as it is met; inputs gather in a list whose last entry --mirror and --turn
 * change, so their place after an --in matters. Checks that need the whole line, such as a missing
 * input or an output that leads back to an input, wait until parsing is over. Whatever cannot be
 * used ends in an OptionError that names it.
 */
#include "tools/merge/MergeOptions.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tools/common/EndpointValue.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"

namespace {

const int smallestBuffer = 576;  // what every IPv4 host must accept
const int largestBuffer = 65507;  // the largest UDP payload over IPv4
const int maxFramesPerSecond = 1000;
// Both this and the timeout's limit are in seconds: an hour and a day.
const int maxFullStateInterval = 3600;
const double maxTimeout = 86400;

// A plain decimal number such as 0.5, nothing before or after it.
bool readNumber(const std::string& text, float& number) {
    // strtod skips leading spaces, and for an empty text it stops at the terminator as if all had
    // been read, so both cases are refused beforehand.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    // strtod sets errno only on failure; an ERANGE left by an earlier call would otherwise refuse
    // a good number.
    errno = 0;
    double value = std::strtod(text.c_str(), &end);
    // The finite test is for words such as inf and nan, which strtod reads to the end without an
    // error.
    if (*end != '\0' || errno == ERANGE || !std::isfinite(value)) return false;
    number = static_cast<float>(value);
    return true;
}

// X,Y,W,H inside the unit square, with a width and height above 0, after
// what (PORT, ENDPOINT).
MergeRectangle rectangleValue(const std::string& option, const std::string& text, const std::string& what) {
    const std::string wanted =
        option + " wants " + what + " or " + what + ":X,Y,W,H with the rectangle inside the unit square";
    std::vector<float> numbers;
    std::istringstream list(text);
    // An empty part in the middle, as in 0,,1,1, fails in readNumber. An empty text, as after
    // "3334:", gives no parts at all and is left to the count check, which tests the size first
    // and so never asks an empty text for its last character.
    for (std::string part; std::getline(list, part, ',');) {
        float number = 0;
        if (!readNumber(part, number)) throw OptionError(wanted + ", not '" + text + "'");
        numbers.push_back(number);
    }
    // getline drops a trailing empty part; the count check catches it only with the comma test.
    if (numbers.size() != 4 || text.back() == ',') throw OptionError(wanted + ", not '" + text + "'");
    MergeRectangle area{numbers[0], numbers[1], numbers[2], numbers[3]};
    // Rounding in the sums is allowed for: 0.1 + 0.9 may exceed 1 by a float step.
    const float slack = 1e-6f;
    // 0.5,0,0.5,1 passes, as both sums are 1; 0.6,0,0.5,1 reaches 1.1 in x and is refused. Only
    // the sums get the slack: a corner below 0 or a size of 0 is refused exactly.
    if (area.x < 0 || area.y < 0 || area.width <= 0 || area.height <= 0 || area.x + area.width > 1 + slack ||
        area.y + area.height > 1 + slack)
        throw OptionError(wanted + ", not '" + text + "'");
    return area;
}

// The input that a --mirror or --turn changes: the latest --in before it.
MergeInput& latestInput(std::vector<MergeInput>& inputs, const std::string& option) {
    if (inputs.empty()) throw OptionError(option + " follows the --in it changes");
    // The reference points into the vector and holds only until the next --in is appended, so
    // callers use it at once and do not keep it.
    return inputs.back();
}

void mirror(MergeInput& input, const std::string& option, const std::string& axis) {
    if (axis != "x" && axis != "y") throw OptionError(option + " wants x or y, not '" + axis + "'");
    // Bound to the flag of the chosen axis, so one check and one assignment serve both. Giving x
    // and then y is fine; only the same axis twice is refused.
    bool& mirrored = axis == "x" ? input.calibration.mirrorX : input.calibration.mirrorY;
    if (mirrored) throw OptionError(option + " " + axis + " is given twice for port " + std::to_string(input.port));
    mirrored = true;
}

void turn(MergeInput& input, const std::string& option, const std::string& degrees) {
    // 0 stands for any text but the three accepted ones, so "0" and "360" are refused too.
    int quarters = degrees == "90" ? 1 : degrees == "180" ? 2 : degrees == "270" ? 3 : 0;
    if (quarters == 0) throw OptionError(option + " wants 90, 180 or 270 (degrees clockwise), not '" + degrees + "'");
    // Turns do not add up: a second one is refused, even if two of 90 would make 180.
    if (input.calibration.quarterTurns != 0)
        throw OptionError(option + " is given twice for port " + std::to_string(input.port));
    // InputMapping mirrors before it turns, so the order of --mirror and --turn after one --in
    // makes no difference.
    input.calibration.quarterTurns = quarters;
}

// PORT[:X,Y,W,H], or an endpoint with the rectangle after its last colon:
// numbers and commas, where a port or a path has no comma or no digits only.
MergeInput inputValue(const std::string& option, const std::string& text) {
    MergeInput input;
    std::string::size_type colon = text.find("://") == std::string::npos ? text.find(':') : text.rfind(':');
    bool rectangle = colon != std::string::npos && text.find(',', colon) != std::string::npos &&
                     text.find_first_not_of("0123456789.,+-eE", colon + 1) == std::string::npos;
    std::string where = rectangle ? text.substr(0, colon) : text;
    if (text.find("://") == std::string::npos) {
        // Without a colon substr(0, npos) is the whole text.
        input.port = wholeNumberValue(option, text.substr(0, colon), 1, 65535);
        input.endpoint = TUIO::TuioEndpoint::udp("", input.port);
        // After a plain port any colon must start a rectangle, whatever the test above found, so
        // 3334:abc gets the message about rectangles instead of passing unnoticed.
        if (colon != std::string::npos) input.area = rectangleValue(option, text.substr(colon + 1), "PORT");
        return input;
    }
    input.endpoint = sourceValue(option, where, 1);
    input.port = input.endpoint.getPort();
    if (rectangle) input.area = rectangleValue(option, text.substr(colon + 1), "ENDPOINT");
    return input;
}

}  // namespace

// The handlers hold references to locals of this method, which is sound because they run only
// inside parser.parse below.
MergeOptions MergeOptions::parse(int argc, const char* const argv[]) {
    MergeOptions o;
    bool destinationGiven = false;
    OptionParser parser;
    parser.flag({"-h", "--help"}, o.help);
    parser.flag({"--version"}, o.version);
    parser.value({"--in"}, [&](const std::string& option, const std::string& value) {
        MergeInput input = inputValue(option, value);
        // The endpoints are compared without their rectangles, so 3334:0,0,0.5,1 and
        // 3334:0.5,0,0.5,1 count as the same input twice.
        for (const MergeInput& earlier : o.inputs)
            if (earlier.endpoint.toString() == input.endpoint.toString())
                throw OptionError(option + " names " +
                                  (input.endpoint.isStream() ? input.endpoint.toString()
                                                             : "port " + std::to_string(input.port)) +
                                  " twice; several sources on one port need one --in");
        o.inputs.push_back(input);
    });
    parser.value({"--mirror"}, [&](const std::string& option, const std::string& value) {
        mirror(latestInput(o.inputs, option), option, value);
    });
    parser.value({"--turn"}, [&](const std::string& option, const std::string& value) {
        turn(latestInput(o.inputs, option), option, value);
    });
    parser.value({"--to"}, [&](const std::string& option, const std::string& value) {
        destinationGiven = true;
        // Both forms of --to fill host, port and endpoint alike, so later code may read any of
        // them.
        if (value.find("://") != std::string::npos) {
            o.to = destinationValue(option, value);
            o.host = o.to.getHost();
            o.port = o.to.getPort();
            return;
        }
        // The last colon separates the port, so a host may contain colons itself: ::1:3333 splits
        // into ::1 and 3333. A colon in first place would leave the host empty.
        std::string::size_type colon = value.rfind(':');
        if (colon == std::string::npos || colon == 0)
            throw OptionError(option + " wants HOST:PORT, not '" + value + "'");
        o.host = value.substr(0, colon);
        o.port = wholeNumberValue(option, value.substr(colon + 1), 1, 65535);
        // Translated so that a host the endpoint refuses is reported like any other bad value.
        try {
            o.to = TUIO::TuioEndpoint::udp(o.host, o.port);
        } catch (const std::invalid_argument&) {
            throw OptionError("unknown host '" + o.host + "'");
        }
    });
    parser.value({"--source"}, [&](const std::string& option, const std::string& value) {
        // The output is named NAME@address, where a second '@' would blur which part is the name.
        if (value.empty() || value.find('@') != std::string::npos)
            throw OptionError(option + " wants a name without '@' (the host address is added)");
        o.sourceName = value;
    });
    parser.value({"--fps"}, [&](const std::string& option, const std::string& value) {
        o.framesPerSecond = wholeNumberValue(option, value, 1, maxFramesPerSecond);
    });
    parser.value({"--timeout"}, [&](const std::string& option, const std::string& value) {
        o.timeoutSeconds = secondsValue(option, value, 0.1, maxTimeout);
    });
    parser.value({"--full-state"}, [&](const std::string& option, const std::string& value) {
        o.fullStateSeconds = wholeNumberValue(option, value, 1, maxFullStateInterval);
    });
    parser.value({"--buffer"}, [&](const std::string& option, const std::string& value) {
        o.bufferBytes = wholeNumberValue(option, value, smallestBuffer, largestBuffer);
    });
    parser.value({"--out-version"}, [&](const std::string& option, const std::string& value) {
        o.outVersion = versionValue(option, value);
    });

    std::vector<std::string> positional = parser.parse(argc, argv);
    // Returns before the checks for required options, so that --help works on its own.
    if (o.help || o.version) return o;
    if (!positional.empty()) throw OptionError("unexpected argument '" + positional.front() + "'");
    if (o.inputs.empty()) throw OptionError("at least one --in PORT is needed");
    if (!destinationGiven) throw OptionError("--to HOST:PORT is needed");
    // Checked here and not in the handlers, since --to may come before or after any --in.
    for (const MergeInput& input : o.inputs)
        if (loopsBack(input.endpoint, o.to))
            throw OptionError("--to " + destinationText(o.to) + " would send everything back to itself");
    return o;
}

// The ranges in this text are written out by hand and must change together with the constants at
// the top and the limits passed in parse. The std::string around the shared texts is what lets +
// join them to the literals.
std::string MergeOptions::usage() {
    return "Usage: marovin-merge --in PORT[:X,Y,W,H] [--in ...] --to HOST:PORT [options]\n"
           "Receives TUIO 1.1 and 2.0 from several trackers, each on its own UDP port or\n"
           "stream, or several sources on one port, and sends them on as one stream of\n"
           "objects, cursors and blobs, TUIO 1.1 or 2.0. Every input session gets a\n"
           "session id of its own, so ids that collide between trackers never collide at\n"
           "the output.\n"
           "\n"
           "Options:\n"
           "  --in PORT[:X,Y,W,H]   receive on UDP port PORT (or from an endpoint,\n"
           "                        tcp-listen://:3334:0,0,0.5,1); the input's unit\n"
           "                        square goes to the rectangle at X,Y of width W and\n"
           "                        height H in the output's (whole: 0,0,1,1);\n"
           "                        positions, velocities, sizes and accelerations are\n"
           "                        scaled, angles kept\n"
           "  --mirror x|y          mirror the latest --in's surface before its rectangle:\n"
           "                        x swaps left and right, y top and bottom; both may\n"
           "                        be given\n"
           "  --turn 90|180|270     then turn it clockwise by so many degrees, for a\n"
           "                        camera mounted sideways or upside down; positions,\n"
           "                        angles, motion and blob axes follow\n"
           "  --to HOST:PORT        where the merged stream goes, or an endpoint\n"
           "  --source NAME         name the output in source messages (NAME@address)\n"
           "  --fps N               send at most N frames per second, 1 to 1000,\n"
           "                        coalescing (default: a frame whenever an input\n"
           "                        commits one)\n"
           "  --timeout SECONDS     an input (a port, or one source on it) that sends\n"
           "                        nothing for this long loses its entities at the\n"
           "                        output until it comes back (5)\n"
           "  --full-state SECONDS  also send the complete state every SECONDS, 1 to 3600\n"
           "                        (off)\n"
           "  --buffer BYTES        largest datagram sent, 576 to 65507 (what the route\n"
           "                        to the destination carries whole: 65507 to this\n"
           "                        machine, 1472 over Ethernet; 1500 if unknown and\n"
           "                        over a stream)\n" +
           std::string(outVersionUsage) +
           "  -h, --help            show this text\n"
           "  --version             show the version\n"
           "\n" +
           std::string(endpointHelp) +
           "\n"
           "For example, two screens side by side as one surface, the right one's camera\n"
           "upside down:\n"
           "  marovin-merge --in 3334:0,0,0.5,1 --in 3335:0.5,0,0.5,1 --turn 180 \\\n"
           "                --to 127.0.0.1:3333\n"
           "\n"
           "A line on standard error says when an input goes silent and when it comes\n"
           "back. SIGINT (Ctrl-C) or SIGTERM ends it with status 0: the receiver is told\n"
           "that everything is gone. A bad option, value, host or endpoint gives status 2,\n"
           "a port that cannot be opened status 1.\n";
}
