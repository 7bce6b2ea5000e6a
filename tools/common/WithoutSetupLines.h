#ifndef MAROVIN_TOOLS_COMMON_WITHOUTSETUPLINES_H
#define MAROVIN_TOOLS_COMMON_WITHOUTSETUPLINES_H

#include <string>

#include "tuio/ReportSink.h"

// The library's lines without those about setting up its sockets, for a
// program that tells of its sockets in its own words (or not at all, when
// its standard output carries results); every other line goes where it
// always goes. The last setup line is kept, for a program whose words
// would repeat the library's reason. Set up on one thread.
class WithoutSetupLines : public TUIO::ReportSink {
public:
    void report(Kind kind, Stream stream, const std::string& line) override {
        if (kind != Kind::setup) return ReportSink::report(kind, stream, line);
        lastSetup = line;
    }
    const std::string& lastSetupLine() const { return lastSetup; }

private:
    std::string lastSetup;
};

#endif
