#ifndef TUIO_DETAIL_REPORTTO_H
#define TUIO_DETAIL_REPORTTO_H

#include <string>

#include "tuio/ReportSink.h"

namespace TUIO {

// One line of a client or sender to the sink it was given, or, when it was
// given none, to the process's sink of the moment.
inline void reportTo(ReportSink* given, ReportSink::Kind kind, ReportSink::Stream stream, const std::string& line) {
    (given != nullptr ? *given : ReportSink::processSink()).report(kind, stream, line);
}

}  // namespace TUIO

#endif
