#ifndef MAROVIN_TOOLS_RELAY_RELAYOPTIONS_H
#define MAROVIN_TOOLS_RELAY_RELAYOPTIONS_H

#include <string>
#include <vector>

#include "tuio/TuioEndpoint.h"

// What marovin-relay is asked to receive, and where to send it on.
struct RelayOptions {
    TUIO::TuioEndpoint from;  // UDP port 3333 unless --port names another port or an endpoint
    std::vector<TUIO::TuioEndpoint> destinations;
    bool help = false;
    bool version = false;

    // Throws OptionError for anything it cannot use, an unknown host among them.
    static RelayOptions parse(int argc, const char* const argv[]);
    static std::string usage();
};

#endif
