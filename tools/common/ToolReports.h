#ifndef MAROVIN_TOOLS_COMMON_TOOLREPORTS_H
#define MAROVIN_TOOLS_COMMON_TOOLREPORTS_H

#include <string>

#include "tuio/ReportSink.h"

// The library's lines in a tool: each on the stream it goes to, or all on
// standard error for a tool whose standard output carries nothing but its
// results. A client's UDP port it could not bind is left out: the tool
// tells that in its own line, with its name and the reason
// (cannotListenLine). Why a stream could not be had, the library's line
// alone says.
class ToolReports : public TUIO::ReportSink {
public:
    enum class Streams { asTheLibrarySays, allOnStandardError };

    explicit ToolReports(Streams streams) : streams(streams) {}

    void report(Kind kind, Stream stream, const std::string& line) override {
        if (kind == Kind::setup && stream == Stream::error && line.rfind(unboundPort, 0) == 0) return;
        ReportSink::report(kind, streams == Streams::allOnStandardError ? Stream::error : stream, line);
    }

private:
    static constexpr const char* unboundPort = "could not bind to UDP port";
    Streams streams;
};

#endif
