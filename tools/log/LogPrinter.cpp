#include "tools/log/LogPrinter.h"

#include "events/NumberText.h"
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
    if (stamped) {
        appendSeconds(waiting, event.entity.getTuioTime());
        waiting += ' ';
    }
    addLine(lines->entityLine(event));
    if (++printed == choice.count) {
        writeWaiting();
        if (countReached) countReached();
    }
}

// A 2.0 frame, which covers every kind, is shown with whatever is chosen.
void LogPrinter::frameCommitted(const TUIO::TuioFrame& frame) {
    if (choice.refreshes && !silent() && choice.shows(TuioProfiles::indexNamed(frame.profile))) {
        std::string line = lines->frameLine(frame);
        if (!line.empty()) addLine(line);
    }
    if (waiting.size() >= pipeBytes) writeWaiting();
}

void LogPrinter::addLine(const std::string& line) {
    waiting += line;
    waiting += '\n';
}

void LogPrinter::writeWaiting() {
    if (waiting.empty()) return;
    out.write(waiting.data(), static_cast<std::streamsize>(waiting.size()));
    out.flush();
    waiting.clear();
}
