#include "tools/merge/MergeOptions.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"

namespace {

const int smallestBuffer = 576;  // what every IPv4 host must accept
const int largestBuffer = 65507;  // the largest UDP payload over IPv4
const int maxFramesPerSecond = 1000;
const int maxFullStateInterval = 3600;
const double maxTimeout = 86400;

// A plain decimal number such as 0.5, nothing before or after it.
bool readNumber(const std::string& text, float& number) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(value)) return false;
    number = static_cast<float>(value);
    return true;
}

// X,Y,W,H inside the unit square, with a width and height above 0.
MergeRectangle rectangleValue(const std::string& option, const std::string& text) {
    const std::string wanted = option + " wants PORT or PORT:X,Y,W,H with the rectangle inside the unit square";
    std::vector<float> numbers;
    std::istringstream list(text);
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
    if (area.x < 0 || area.y < 0 || area.width <= 0 || area.height <= 0 || area.x + area.width > 1 + slack ||
        area.y + area.height > 1 + slack)
        throw OptionError(wanted + ", not '" + text + "'");
    return area;
}

// The input that a --mirror or --turn changes: the latest --in before it.
MergeInput& latestInput(std::vector<MergeInput>& inputs, const std::string& option) {
    if (inputs.empty()) throw OptionError(option + " follows the --in it changes");
    return inputs.back();
}

void mirror(MergeInput& input, const std::string& option, const std::string& axis) {
    if (axis != "x" && axis != "y") throw OptionError(option + " wants x or y, not '" + axis + "'");
    bool& mirrored = axis == "x" ? input.calibration.mirrorX : input.calibration.mirrorY;
    if (mirrored) throw OptionError(option + " " + axis + " is given twice for port " + std::to_string(input.port));
    mirrored = true;
}

void turn(MergeInput& input, const std::string& option, const std::string& degrees) {
    int quarters = degrees == "90" ? 1 : degrees == "180" ? 2 : degrees == "270" ? 3 : 0;
    if (quarters == 0) throw OptionError(option + " wants 90, 180 or 270 (degrees clockwise), not '" + degrees + "'");
    if (input.calibration.quarterTurns != 0)
        throw OptionError(option + " is given twice for port " + std::to_string(input.port));
    input.calibration.quarterTurns = quarters;
}

MergeInput inputValue(const std::string& option, const std::string& text) {
    MergeInput input;
    std::string::size_type colon = text.find(':');
    input.port = wholeNumberValue(option, text.substr(0, colon), 1, 65535);
    if (colon != std::string::npos) input.area = rectangleValue(option, text.substr(colon + 1));
    return input;
}

}  // namespace

MergeOptions MergeOptions::parse(int argc, const char* const argv[]) {
    MergeOptions o;
    bool destinationGiven = false;
    OptionParser parser;
    parser.flag({"-h", "--help"}, o.help);
    parser.flag({"--version"}, o.version);
    parser.value({"--in"}, [&](const std::string& option, const std::string& value) {
        MergeInput input = inputValue(option, value);
        for (const MergeInput& earlier : o.inputs)
            if (earlier.port == input.port)
                throw OptionError(option + " names port " + std::to_string(input.port) +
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
        std::string::size_type colon = value.rfind(':');
        if (colon == std::string::npos || colon == 0)
            throw OptionError(option + " wants HOST:PORT, not '" + value + "'");
        o.host = value.substr(0, colon);
        o.port = wholeNumberValue(option, value.substr(colon + 1), 1, 65535);
        destinationGiven = true;
    });
    parser.value({"--source"}, [&](const std::string& option, const std::string& value) {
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
    if (o.help || o.version) return o;
    if (!positional.empty()) throw OptionError("unexpected argument '" + positional.front() + "'");
    if (o.inputs.empty()) throw OptionError("at least one --in PORT is needed");
    if (!destinationGiven) throw OptionError("--to HOST:PORT is needed");
    return o;
}

std::string MergeOptions::usage() {
    return "Usage: marovin-merge --in PORT[:X,Y,W,H] [--in ...] --to HOST:PORT [options]\n"
           "Receives TUIO 1.1 and 2.0 from several trackers, each on its own UDP port or\n"
           "several sources on one port, and sends them on as one stream of objects,\n"
           "cursors and blobs, TUIO 1.1 or 2.0. Every input session gets a session id of\n"
           "its own, so ids that collide between trackers never collide at the output.\n"
           "\n"
           "Options:\n"
           "  --in PORT[:X,Y,W,H]   receive on UDP port PORT; the input's unit square goes\n"
           "                        to the rectangle at X,Y of width W and height H in\n"
           "                        the output's (whole: 0,0,1,1); positions, velocities,\n"
           "                        sizes and accelerations are scaled, angles kept\n"
           "  --mirror x|y          mirror the latest --in's surface before its rectangle:\n"
           "                        x swaps left and right, y top and bottom; both may\n"
           "                        be given\n"
           "  --turn 90|180|270     then turn it clockwise by so many degrees, for a\n"
           "                        camera mounted sideways or upside down; positions,\n"
           "                        angles, motion and blob axes follow\n"
           "  --to HOST:PORT        where the merged stream goes\n"
           "  --source NAME         name the output in source messages (NAME@address)\n"
           "  --fps N               send at most N frames per second, 1 to 1000,\n"
           "                        coalescing (default: a frame whenever an input\n"
           "                        commits one)\n"
           "  --timeout SECONDS     an input (a port, or one source on it) that sends\n"
           "                        nothing for this long loses its entities at the\n"
           "                        output until it comes back (5)\n"
           "  --full-state SECONDS  also send the complete state every SECONDS, 1 to 3600\n"
           "                        (off)\n"
           "  --buffer BYTES        largest datagram sent, 576 to 65507 (1500)\n" +
           std::string(outVersionUsage) +
           "  -h, --help            show this text\n"
           "  --version             show the version\n"
           "\n"
           "For example, two screens side by side as one surface, the right one's camera\n"
           "upside down:\n"
           "  marovin-merge --in 3334:0,0,0.5,1 --in 3335:0.5,0,0.5,1 --turn 180 \\\n"
           "                --to 127.0.0.1:3333\n"
           "\n"
           "A line on standard error says when an input goes silent and when it comes\n"
           "back. SIGINT (Ctrl-C) or SIGTERM ends it with status 0: the receiver is told\n"
           "that everything is gone. A bad option, value or host gives status 2, a port\n"
           "that cannot be opened status 1.\n";
}
