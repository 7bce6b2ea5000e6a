#ifndef MAROVIN_TOOLS_COMMON_COMMANDLINE_H
#define MAROVIN_TOOLS_COMMON_COMMANDLINE_H

#include <iostream>
#include <optional>
#include <string>

#include "tools/common/OptionParser.h"
#include "tools/common/ToolVersion.h"

// The statuses every tool ends with when it does not end well.
const int runTimeFailure = 1;
const int badUsage = 2;

// What every tool does first: reads its command line into options and
// answers --help and --version. Options is a tool's options: a static
// parse(argc, argv) that throws OptionError, a static usage() and the flags
// help and version.
//
// Returns nothing when the tool is to go on; otherwise the status to end
// with at once: 0 once the usage (--help) or the version line (--version) is
// on standard output, badUsage once a command line that cannot be used is
// told on standard error as "PROGRAM: what is wrong (see --help)".
template <typename Options>
std::optional<int> readCommandLine(const std::string& program, int argc, const char* const argv[], Options& options) {
    try {
        options = Options::parse(argc, argv);
    } catch (const OptionError& error) {
        std::cerr << program << ": " << error.what() << " (see --help)" << std::endl;
        return badUsage;
    }
    if (options.help) {
        std::cout << Options::usage() << std::flush;
        return 0;
    }
    if (options.version) {
        std::cout << versionLine(program) << std::flush;
        return 0;
    }
    return std::nullopt;
}

#endif
