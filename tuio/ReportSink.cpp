/*
 * Writes lines to the standard streams and keeps one process-wide sink pointer, null meaning the
 * standard sink.
 */
#include "ReportSink.h"

#include <atomic>
#include <iostream>

namespace TUIO {

namespace {

std::atomic<ReportSink*> processWide{nullptr};

}  // namespace

void ReportSink::report(Kind, Stream stream, const std::string& line) {
    (stream == Stream::output ? std::cout : std::cerr) << line << std::endl;
}

ReportSink& ReportSink::standard() {
    static ReportSink sink;
    return sink;
}

void ReportSink::setProcessSink(ReportSink* sink) { processWide = sink; }

ReportSink& ReportSink::processSink() {
    // Read once, so a concurrent setProcessSink cannot make it null between test and use.
    ReportSink* sink = processWide;
    return sink != nullptr ? *sink : standard();
}

}  // namespace TUIO
