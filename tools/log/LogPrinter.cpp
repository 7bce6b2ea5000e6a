#include "tools/log/LogPrinter.h"

#include "events/JsonLine.h"
#include "tuio/TuioProfiles.h"

using TUIO::TuioProfiles;

bool LogChoice::shows(std::size_t profile) const {
    static_assert(TuioProfiles::indexOf<TUIO::ObjectProfile> == 0 && TuioProfiles::indexOf<TUIO::CursorProfile> == 1 &&
                      TuioProfiles::indexOf<TUIO::BlobProfile> == 2,
                  "the choices in the order of the profiles");
    const bool chosen[] = {objects, cursors, blobs};
    return profile >= std::size(chosen) || chosen[profile];
}

void LogPrinter::entityEvent(const EntityEvent& event) {
    if (!choice.shows(event.profile) || silent()) return;
    std::string line = lines->entityLine(event);
    writeLine(stamped ? secondsText(event.entity.getTuioTime()) + ' ' + line : line);
    if (++printed == choice.count && countReached) countReached();
}

void LogPrinter::frameCommitted(TUIO::TuioTime frameTime, const char* profile, int32_t sourceId) {
    if (!choice.refreshes || silent() || !choice.shows(TuioProfiles::indexNamed(profile))) return;
    std::string line = lines->frameLine(frameTime, profile, sourceId);
    if (!line.empty()) writeLine(line);
}

void LogPrinter::writeLine(const std::string& line) {
    out << line + '\n';
    out.flush();
}
