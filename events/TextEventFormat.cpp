/*
 * Builds an entity's line left to right, returning as soon as the fields its kind of change
 * carries are written.
 */
#include "events/TextEventFormat.h"

#include <locale>
#include <sstream>

std::string TextEventFormat::entityLine(const EntityEvent& event) const {
    // A fresh stream has the default format (general, precision 6); floats
    // are widened to double on insertion.
    std::ostringstream line;
    // Must precede the insertions: a global locale with a decimal comma would otherwise turn 0.5
    // into 0,5.
    line.imbue(std::locale::classic());
    line << event.verb() << ' ' << event.word << ' ' << event.number << " (" << event.entity.getSessionID() << ")";
    if (event.change == EntityEvent::Change::del) return line.str();
    for (std::size_t i = 0; i < event.shapeCount; ++i) line << ' ' << event.shape[i].value;
    if (event.change == EntityEvent::Change::add) return line.str();
    line << ' ' << event.entity.getMotionSpeed();
    // Without turns, two numbers follow the shape instead of four.
    if (event.turns) line << ' ' << event.rotationSpeed;
    line << ' ' << event.entity.getMotionAccel();
    if (event.turns) line << ' ' << event.rotationAccel;
    line << event.updateLineEnd;
    return line.str();
}
