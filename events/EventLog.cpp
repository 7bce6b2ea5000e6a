#include "events/EventLog.h"

void EventLog::refresh(TUIO::TuioTime frameTime, const char* profile, int32_t sourceId) {
    std::string line = lines->frameLine(frameTime, profile, sourceId);
    if (!line.empty()) writeLine(line);
}

// One write of the line and its newline together, so that no other thread's
// text lands between them.
void EventLog::writeLine(std::string line) {
    line += '\n';
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.flush();
}
