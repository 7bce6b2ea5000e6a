#ifndef MAROVIN_TOOLS_RECORD_RECORDOPTIONS_H
#define MAROVIN_TOOLS_RECORD_RECORDOPTIONS_H

#include <optional>
#include <string>

#include "tuio/TuioEndpoint.h"

// What marovin-record is asked to receive, where to keep it and where to send it on.
struct RecordOptions {
    TUIO::TuioEndpoint from;  // UDP port 3333 unless --port names another port or an endpoint
    std::optional<TUIO::TuioEndpoint> forward;
    std::string file;
    bool force = false;  // replace a file that is there already
    bool help = false;
    bool version = false;

    // Throws OptionError for anything it cannot use, an unknown host among them.
    static RecordOptions parse(int argc, const char* const argv[]);
    static std::string usage();
};

#endif
