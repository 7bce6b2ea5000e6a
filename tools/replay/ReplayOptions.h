#ifndef MAROVIN_TOOLS_REPLAY_REPLAYOPTIONS_H
#define MAROVIN_TOOLS_REPLAY_REPLAYOPTIONS_H

#include <optional>
#include <string>

#include "tools/common/UdpAddress.h"
#include "tuio/TuioEndpoint.h"

// What marovin-replay is asked to send, where, and how fast.
struct ReplayOptions {
    UdpAddress to;     // 127.0.0.1:3333 unless --host, --port or a UDP --to say otherwise
    // A TCP or WebSocket --to, in place of to.
    std::optional<TUIO::TuioEndpoint> stream;
    double speed = 1;  // 0: as fast as possible
    bool loop = false;
    int filterPort = 0;  // 0: the most common destination port in the file
    std::string file;
    bool help = false;
    bool version = false;

    // Throws OptionError for anything it cannot use, an unknown host among them.
    static ReplayOptions parse(int argc, const char* const argv[]);
    static std::string usage();
};

#endif
