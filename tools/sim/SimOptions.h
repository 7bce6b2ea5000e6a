#ifndef MAROVIN_TOOLS_SIM_SIMOPTIONS_H
#define MAROVIN_TOOLS_SIM_SIMOPTIONS_H

#include <string>
#include <vector>

#include "tools/http/HttpAddress.h"
#include "tuio/TuioEndpoint.h"
#include "tuio/TuioVersion.h"

// What marovin-sim is asked to do.
struct SimOptions {
    TUIO::TuioEndpoint to = TUIO::TuioEndpoint::udp("127.0.0.1", 3333);  // where TUIO goes
    std::string toText = "127.0.0.1:3333";                                // to, as the tools write it
    // The page: loopback unless the user opens it to the network.
    HttpAddress http{"127.0.0.1", 8081};
    // Names a browser may call it by besides its addresses and this machine's name.
    std::vector<std::string> allowedHosts;
    int framesPerSecond = 60;               // at most, while something changes
    std::string source;                     // empty: no source messages
    int fullStateSeconds = 0;               // 0: no periodic full state
    int aspectWidth = 4, aspectHeight = 3;  // the surface's shape on the page
    TUIO::TuioVersion outVersion = TUIO::TuioVersion::v1;
    bool help = false;
    bool version = false;

    // Throws OptionError for anything it cannot use.
    static SimOptions parse(int argc, const char* const argv[]);
    static std::string usage();
};

#endif
