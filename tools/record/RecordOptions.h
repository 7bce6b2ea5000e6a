#ifndef MAROVIN_TOOLS_RECORD_RECORDOPTIONS_H
#define MAROVIN_TOOLS_RECORD_RECORDOPTIONS_H

#include <optional>
#include <string>

#include "tools/common/UdpAddress.h"

// What marovin-record is asked to receive, where to keep it and where to send it on.
struct RecordOptions {
    int port = 3333;
    std::optional<UdpAddress> forward;
    std::string file;
    bool force = false;  // replace a file that is there already
    bool help = false;
    bool version = false;

    // Throws OptionError for anything it cannot use, an unknown host among them.
    static RecordOptions parse(int argc, const char* const argv[]);
    static std::string usage();
};

#endif
