#ifndef TUIO_DETAIL_REPORTTO_H
#define TUIO_DETAIL_REPORTTO_H

#include <string>

#include "tuio/PrintableText.h"
#include "tuio/ReportSink.h"

namespace TUIO {

// One line of a client or sender to the sink it was given, or, when it was
// given none, to the process's sink of the moment.
inline void reportTo(ReportSink* given, ReportSink::Kind kind, ReportSink::Stream stream, const std::string& line) {
    (given != nullptr ? *given : ReportSink::processSink()).report(kind, stream, line);
}

// A line about what a peer sent, which may quote anything the peer wrote:
// made printable, so that it can neither drive a terminal nor forge a line.
inline void reportPeerInput(ReportSink* given, const std::string& line) {
    reportTo(given, ReportSink::Kind::input, ReportSink::Stream::error, printableText(line));
}

}  // namespace TUIO

#endif
