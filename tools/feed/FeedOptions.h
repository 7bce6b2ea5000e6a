#ifndef MAROVIN_TOOLS_FEED_FEEDOPTIONS_H
#define MAROVIN_TOOLS_FEED_FEEDOPTIONS_H

#include <optional>
#include <string>

#include "tuio/TuioEndpoint.h"
#include "tuio/TuioVersion.h"

// What marovin-feed is asked to send, and where.
struct FeedOptions {
    std::string host = "127.0.0.1";
    int port = 3333;
    // --to, in place of --host and --port; UDP there when none is given.
    std::optional<TUIO::TuioEndpoint> to;
    int objects = 4;
    int cursors = 3;
    int blobs = 0;
    std::string source;  // empty: no source messages
    int framesPerSecond = 30;
    double durationSeconds = 0;  // 0: until interrupted
    int bufferBytes = 1500;      // the largest datagram or stream packet
    int fullStateSeconds = 0;    // 0: no periodic full state
    TUIO::TuioVersion outVersion = TUIO::TuioVersion::v1;
    bool verbose = false;
    bool help = false;
    bool version = false;

    // Throws OptionError for anything it cannot use, including a scene
    // whose alive list would not fit into one datagram of the buffer size.
    static FeedOptions parse(int argc, const char* const argv[]);
    static std::string usage();
};

#endif
