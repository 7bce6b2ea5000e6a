#ifndef MAROVIN_TOOLS_LOGOPTIONS_H
#define MAROVIN_TOOLS_LOGOPTIONS_H

#include <string>

// What marovin-log is asked to do.
struct LogOptions {
    // Handed to the client unchecked beyond being a number, as the viewer
    // does: the client says which ports it cannot open.
    int port = 3333;
    bool json = false;
    bool help = false;
    bool version = false;

    // Throws OptionError for anything it cannot use.
    static LogOptions parse(int argc, const char* const argv[]);
    static std::string usage();
};

#endif
