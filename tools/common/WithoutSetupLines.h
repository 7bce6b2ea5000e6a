#ifndef MAROVIN_TOOLS_COMMON_WITHOUTSETUPLINES_H
#define MAROVIN_TOOLS_COMMON_WITHOUTSETUPLINES_H

#include <string>

#include "tuio/ReportSink.h"

// The library's lines without those about setting up its sockets, for a
// program that tells of its sockets in its own words (or not at all, when
// its standard output carries results); every other line goes where it
// always goes.
class WithoutSetupLines : public TUIO::ReportSink {
public:
    void report(Kind kind, Stream stream, const std::string& line) override {
        if (kind != Kind::setup) ReportSink::report(kind, stream, line);
    }
};

#endif
