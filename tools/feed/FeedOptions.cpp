/*
 * Turns the command line into one FeedOptions and refuses settings that cannot work together.
 * parse ties each option to a field, lets the parser fill them, and only then runs the checks that
 * involve several options: a receiver named twice, or a scene whose alive list outgrows one
 * datagram. Those size checks work out the largest count that fits from the buffer size and the
 * source name, for each profile by itself or, for TUIO 2.0, for all entities together. What is
 * refused leaves as an OptionError.
 */
#include "tools/feed/FeedOptions.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "tools/common/EndpointValue.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"
#include "tuio/BundleSizes.h"
#include "tuio/TuioProfiles.h"
#include "tuio/Version2Frame.h"

namespace {

const int smallestBuffer = 576;    // what every IPv4 host must accept
// The largest UDP payload over IPv4, and so the sender's largest packet.
const int largestBuffer = 65507;
const int maxFramesPerSecond = 1000;
const double maxDuration = 1e7;    // seconds, about four months
const int maxFullStateInterval = 3600;

// A source name is sent with "@" and the sender's address, at most 15 characters.
const std::size_t longestAddress = 15;

// Every bundle repeats the whole alive list, so the source message that then
// begins every bundle, the list, one set message and the fseq message must
// fit into one datagram.
template <class Profile>
int mostEntitiesPerDatagram(int bufferBytes, const std::string& source) {
    using Sizes = TUIO::BundleSizes<Profile>;
    // The 1 is for the "@": a name of 4 characters reserves room for 4 + 1 + 15 = 20. The real
    // address may be shorter, so the limit errs on the low side.
    std::size_t sourceBytes = source.empty() ? 0 : Sizes::source(source.size() + 1 + longestAddress);
    std::size_t overhead = Sizes::header + sourceBytes + Sizes::set + Sizes::fseq;
    // Tries one entity more each time and stops at the first that would overflow, so the result is
    // the largest count that still fits, or 0 when not even one does. Filling the buffer exactly
    // counts as fitting.
    int count = 0;
    while (overhead + Sizes::alive(std::size_t(count) + 1) <= std::size_t(bufferBytes)) ++count;
    return count;
}

// Compares one profile's count with its own limit; the option name is passed in only for the
// message. A count equal to the limit is accepted.
template <class Profile>
void checkFits(const char* option, int count, int bufferBytes, const std::string& source) {
    int most = mostEntitiesPerDatagram<Profile>(bufferBytes, source);
    if (count > most)
        throw OptionError(std::string(option) + " " + std::to_string(count) + " does not fit into a " +
                          std::to_string(bufferBytes) + "-byte datagram (at most " + std::to_string(most) +
                          "; see --buffer)");
}

// A 2.0 frame lists every session id alive in each of its bundles, with its
// frm (the name as "NAME:0@address") and one component of the largest kind.
void checkVersion2Fits(const FeedOptions& o) {
    using Frame = TUIO::Version2Frame;
    // Only the type of the value that forEach hands over matters here. Taking the maximum over the
    // profiles keeps the limit valid whichever kind of entity a bundle carries.
    std::size_t largest = 0;
    TUIO::TuioProfiles::forEach([&](auto profile) {
        largest = std::max(largest, TUIO::BundleSizes<decltype(profile)>::component);
    });
    // Here the name also carries ":0", hence the extra 2: a name of 4 characters takes 4 + 2 + 1 +
    // 15 = 22. Without a name the length is 0, but the frame message itself is still counted.
    std::size_t sourceCharacters = o.source.empty() ? 0 : o.source.size() + 2 + 1 + longestAddress;
    std::size_t overhead = Frame::header + Frame::frame(sourceCharacters) + largest;
    int most = 0;
    while (overhead + Frame::alive(std::size_t(most) + 1) <= std::size_t(o.bufferBytes)) ++most;
    // The three kinds share one alive list, so their sum is what has to fit. Each is at most
    // 100000 by the time this runs, so the sum stays far inside an int.
    int count = o.objects + o.cursors + o.blobs;
    if (count > most)
        throw OptionError(std::to_string(count) + " entities (--objects, --cursors and --blobs together) do not fit "
                          "into a " + std::to_string(o.bufferBytes) + "-byte datagram of TUIO 2.0 (at most " +
                          std::to_string(most) + "; see --buffer)");
}

}  // namespace

// The handlers capture o and the two flags by reference, so these must live until parser.parse has
// returned. Checks on a single value belong in its handler; checks that compare options belong
// after the parse, when their order on the command line no longer matters.
FeedOptions FeedOptions::parse(int argc, const char* const argv[]) {
    FeedOptions o;
    OptionParser parser;
    parser.flag({"-h", "--help"}, o.help);
    parser.flag({"--version"}, o.version);
    parser.flag({"-v", "--verbose"}, o.verbose);
    // Host and port have defaults, so their values cannot tell whether they were given. With these
    // flags, "--port 3333" beside --to is refused although 3333 is the default.
    bool hostGiven = false, portGiven = false;
    parser.value({"--host"}, [&](const std::string& option, const std::string& value) {
        if (value.empty()) throw OptionError(option + " wants a host name or address");
        o.host = value;
        hostGiven = true;
    });
    parser.value({"--port"}, [&](const std::string& option, const std::string& value) {
        o.port = portValue(option, value, 1);
        portGiven = true;
    });
    parser.value({"--to"}, [&](const std::string& option, const std::string& value) {
        o.to = destinationValue(option, value);
    });
    // The 100000 here and for cursors and blobs is only a coarse bound; the limit that depends on
    // the buffer is applied after parsing.
    parser.value({"--objects"}, [&](const std::string& option, const std::string& value) {
        o.objects = wholeNumberValue(option, value, 0, 100000);
    });
    parser.value({"--cursors"}, [&](const std::string& option, const std::string& value) {
        o.cursors = wholeNumberValue(option, value, 0, 100000);
    });
    parser.value({"--blobs"}, [&](const std::string& option, const std::string& value) {
        o.blobs = wholeNumberValue(option, value, 0, 100000);
    });
    parser.value({"--source"}, [&](const std::string& option, const std::string& value) {
        // The sender adds "@" and its address itself.
        if (value.empty() || value.find('@') != std::string::npos)
            throw OptionError(option + " wants a name without '@', not '" + value + "'");
        // With "@" and the longest address, such a name comes to 216 characters at most, well
        // below the smallest buffer of 576 bytes.
        if (value.size() > 200) throw OptionError(option + " wants a name of at most 200 characters");
        o.source = value;
    });
    parser.value({"--fps"}, [&](const std::string& option, const std::string& value) {
        o.framesPerSecond = wholeNumberValue(option, value, 1, maxFramesPerSecond);
    });
    // Zero is accepted and means no time limit, unlike --fps and --full-state, which start at 1.
    parser.value({"--duration"}, [&](const std::string& option, const std::string& value) {
        o.durationSeconds = secondsValue(option, value, 0, maxDuration);
    });
    parser.value({"--buffer"}, [&](const std::string& option, const std::string& value) {
        o.bufferBytes = wholeNumberValue(option, value, smallestBuffer, largestBuffer);
    });
    parser.value({"--full-state"}, [&](const std::string& option, const std::string& value) {
        o.fullStateSeconds = wholeNumberValue(option, value, 1, maxFullStateInterval);
    });
    parser.value({"--out-version"}, [&](const std::string& option, const std::string& value) {
        o.outVersion = versionValue(option, value);
    });

    std::vector<std::string> positional = parser.parse(argc, argv);
    // Returning before the remaining checks lets --help and --version work beside a stray argument
    // or a scene that is too large.
    if (o.help || o.version) return o;
    if (!positional.empty()) throw OptionError("unexpected argument '" + positional.front() + "'");
    if (o.to && (hostGiven || portGiven)) throw OptionError("--to names the receiver in place of --host and --port");
    // The per-profile limits below do not apply to 2.0, where the combined check replaces them.
    if (o.outVersion == TUIO::TuioVersion::v2) {
        checkVersion2Fits(o);
        return o;
    }
    // Each profile is measured against the whole buffer by itself, so three counts that fit singly
    // pass even if their sum would not fit into one datagram.
    checkFits<TUIO::ObjectProfile>("--objects", o.objects, o.bufferBytes, o.source);
    checkFits<TUIO::CursorProfile>("--cursors", o.cursors, o.bufferBytes, o.source);
    checkFits<TUIO::BlobProfile>("--blobs", o.blobs, o.bufferBytes, o.source);
    return o;
}

// The defaults in parentheses and the ranges are plain text here, so a change to a field's initial
// value or to a limit above must be repeated by hand.
std::string FeedOptions::usage() {
    return "Usage: marovin-feed [options]\n"
           "Sends a living TUIO scene over UDP, or over TCP or a WebSocket: tagged objects\n"
           "that glide and turn, touches that trace curves and touch down and lift off\n"
           "every few seconds, and blobs that drift, turn and breathe.\n"
           "\n"
           "Options:\n"
           "  --host NAME           receiver's host name or IPv4 address (127.0.0.1)\n"
           "  --port N              receiver's UDP port, 1 to 65535 (3333)\n"
           "  --to ENDPOINT         the receiver as an endpoint, in place of --host and\n"
           "                        --port: tcp-listen://:3333 waits for receivers, each\n"
           "                        of which gets the whole scene when it connects\n"
           "  --objects N           tagged objects (4)\n"
           "  --cursors N           touch points (3)\n"
           "  --blobs N             blobs (0); with none, no blob profile is sent\n"
           "  --source NAME         name the feed in every bundle: NAME@its address\n"
           "                        (unnamed)\n"
           "  --fps N               frames per second, 1 to 1000 (30)\n"
           "  --duration SECONDS    stop after this long; 0 runs until interrupted (0)\n"
           "  --buffer BYTES        largest packet, 576 to 65507 (1500); a frame that\n"
           "                        does not fit is split into several, each with the\n"
           "                        whole alive list, so large scenes want large ones\n"
           "  --full-state SECONDS  also send the complete state every SECONDS, 1 to 3600\n"
           "                        (off)\n" +
           std::string(outVersionUsage) +
           "  -v, --verbose         print a line per add, set and del on standard output\n"
           "  -h, --help            show this text\n"
           "  --version             show the version\n"
           "\n"
           "\n" +
           std::string(endpointHelp) +
           "\n"
           "SIGINT (Ctrl-C), SIGTERM or a closed standard output ends it: the receiver is\n"
           "told that everything is gone, and the status is 0. A bad option, value, host\n"
           "or endpoint gives status 2, a socket that cannot be set up status 1.\n";
}
