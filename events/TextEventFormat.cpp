#include "events/TextEventFormat.h"

#include "events/NumberText.h"

namespace {

// Room for the longest line of any profile without growing.
constexpr std::size_t usualLineLength = 128;

void appendWord(std::string& line, const char* word) {
    line += ' ';
    line += word;
}

void appendNumber(std::string& line, float value) {
    line += ' ';
    appendGeneral(line, value);
}

}  // namespace

std::string TextEventFormat::entityLine(const EntityEvent& event) const {
    std::string line;
    line.reserve(usualLineLength);
    line += event.verb();
    appendWord(line, event.word);
    line += ' ';
    appendInteger(line, event.number);
    line += " (";
    appendInteger(line, event.entity.getSessionID());
    line += ')';
    if (event.change == EntityEvent::Change::del) return line;
    for (std::size_t i = 0; i < event.shapeCount; ++i) appendNumber(line, event.shape[i].value);
    if (event.change == EntityEvent::Change::add) return line;
    appendNumber(line, event.entity.getMotionSpeed());
    if (event.turns) appendNumber(line, event.rotationSpeed);
    appendNumber(line, event.entity.getMotionAccel());
    if (event.turns) appendNumber(line, event.rotationAccel);
    line += event.updateLineEnd;
    return line;
}
