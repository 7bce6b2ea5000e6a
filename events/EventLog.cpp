/*
 * Sends formatted lines to the borrowed stream, skipping empty frame lines.
 */
#include "events/EventLog.h"

void EventLog::refresh(const TUIO::TuioFrame& frame) {
    std::string line = lines->frameLine(frame);
    if (!line.empty()) writeLine(line);
}

void EventLog::refresh(TUIO::TuioTime frameTime, const char* profile, int32_t sourceId) {
    static const std::string none;
    refresh({frameTime, profile, sourceId, none, none, TUIO::TuioVersion::v1, 0, 0, 0, 0});
}

void EventLog::writeLine(const std::string& line) {
    // The newline is joined first, so line and ending go out in one insertion.
    out << line + '\n';
    out.flush();
}
