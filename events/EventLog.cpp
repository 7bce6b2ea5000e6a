#include "events/EventLog.h"

void EventLog::refresh(TUIO::TuioTime frameTime, const char* profile, int32_t sourceId) {
    std::string line = lines->frameLine(frameTime, profile, sourceId);
    if (!line.empty()) writeLine(line);
}

void EventLog::writeLine(const std::string& line) {
    out << line + '\n';
    out.flush();
}
