#include "events/EventLog.h"

void EventLog::refresh(const TUIO::TuioFrame& frame) {
    std::string line = lines->frameLine(frame);
    if (!line.empty()) writeLine(std::move(line));
}

void EventLog::refresh(TUIO::TuioTime frameTime, const char* profile, int32_t sourceId) {
    static const std::string none;
    refresh({frameTime, profile, sourceId, none, none, TUIO::TuioVersion::v1, 0, 0, 0, 0});
}

// One write of the line and its newline together, so that no other thread's
// text lands between them.
void EventLog::writeLine(std::string line) {
    line += '\n';
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.flush();
}
