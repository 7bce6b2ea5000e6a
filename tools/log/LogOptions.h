#ifndef MAROVIN_TOOLS_LOG_LOGOPTIONS_H
#define MAROVIN_TOOLS_LOG_LOGOPTIONS_H

#include <string>

#include "tuio/TuioEndpoint.h"

// What marovin-log is asked to do.
struct LogOptions {
    TUIO::TuioEndpoint from;  // UDP port 3333 unless an endpoint is given
    int port = 3333;          // from's; 0: a free port that the system picks
    bool json = false;
    long count = 0;              // stop after this many events; 0: no limit
    double durationSeconds = 0;  // stop after this long; 0: until interrupted
    bool timestamps = false;     // session seconds before each text line
    // The entity types to print; when none is chosen, every type.
    bool objects = false;
    bool cursors = false;
    bool blobs = false;
    bool noRefresh = false;  // no refresh lines in JSON
    // Statistics lines instead of events: one per interval, then one for the run.
    bool stats = false;
    double intervalSeconds = 1;
    bool help = false;
    bool version = false;

    // Throws OptionError for anything it cannot use.
    static LogOptions parse(int argc, const char* const argv[]);
    static std::string usage();
};

#endif
