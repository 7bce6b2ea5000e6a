/*
 * Turns the events and frames a listener receives into lines, dropping those of types not chosen
 * and all of them once the count is reached. Each line is flushed as it is written, so none
 * lingers in the stream's own buffer.
 */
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
    // Only entity events are counted, not refresh lines. Testing for equality calls back once;
    // with count 0 it never matches, since printed is already 1 here.
    if (++printed == choice.count && countReached) countReached();
}

// A 2.0 frame, which covers every kind, is shown with whatever is chosen.
void LogPrinter::frameCommitted(const TUIO::TuioFrame& frame) {
    if (!choice.refreshes || silent() || !choice.shows(TuioProfiles::indexNamed(frame.profile))) return;
    std::string line = lines->frameLine(frame);
    if (!line.empty()) writeLine(line);
}

void LogPrinter::writeLine(const std::string& line) {
    out << line + '\n';
    out.flush();
}
