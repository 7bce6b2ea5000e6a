#ifndef MAROVIN_TOOLS_COMMON_REPORTSONSTANDARDERROR_H
#define MAROVIN_TOOLS_COMMON_REPORTSONSTANDARDERROR_H

#include <string>

#include "tuio/ReportSink.h"

// The library's lines, all on standard error, for a program whose standard
// output carries nothing but its results.
class ReportsOnStandardError : public TUIO::ReportSink {
public:
    void report(Kind kind, Stream, const std::string& line) override { ReportSink::report(kind, Stream::error, line); }
};

#endif
