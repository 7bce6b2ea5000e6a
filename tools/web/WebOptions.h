#ifndef MAROVIN_TOOLS_WEB_WEBOPTIONS_H
#define MAROVIN_TOOLS_WEB_WEBOPTIONS_H

#include <string>
#include <vector>

#include "events/SourceChoice.h"
#include "tuio/TuioEndpoint.h"

// What marovin-web is asked to do.
struct WebOptions {
    int port = 3333;          // from's
    TUIO::TuioEndpoint from;  // where TUIO comes from: UDP port 3333 unless --port says otherwise
    // The HTTP address: loopback unless the user opens it to the network.
    std::string httpAddress = "127.0.0.1";
    int httpPort = 8080;  // 0: a free port the system picks
    SourceChoice sources;  // the sources shown; all by default
    // Names a browser may call it by besides its addresses and this machine's name.
    std::vector<std::string> allowedHosts;
    bool help = false;
    bool version = false;

    // Throws OptionError for anything it cannot use.
    static WebOptions parse(int argc, const char* const argv[]);
    static std::string usage();
};

#endif
