#ifndef MAROVIN_TOOLS_LOG_LOGOPTIONS_H
#define MAROVIN_TOOLS_LOG_LOGOPTIONS_H

#include <string>

#include "events/SourceChoice.h"
#include "tuio/TuioEndpoint.h"

// What marovin-log is asked to do.
struct LogOptions {
    TUIO::TuioEndpoint from;  // UDP port 3333 unless an endpoint is given
    int port = 3333;          // from's; 0: a free port that the system picks
    bool portGiven = false;
    // A capture to read instead of the port: its datagrams to the port when
    // one is given, else to its most common one.
    std::string readFile;
    bool json = false;
    long count = 0;              // stop after this many events; 0: no limit
    double durationSeconds = 0;  // stop after this long (of the capture's time, reading one); 0: no limit
    bool timestamps = false;     // session seconds before each text line
    // The entity types to print; when none is chosen, every type.
    bool objects = false;
    bool cursors = false;
    bool blobs = false;
    bool noRefresh = false;  // no refresh lines in JSON
    SourceChoice sources;    // the sources printed and counted; all by default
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
