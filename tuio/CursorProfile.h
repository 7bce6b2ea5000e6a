#ifndef TUIO_CURSORPROFILE_H
#define TUIO_CURSORPROFILE_H

#include <cstdint>

#include "ProfileValue.h"
#include "TuioCursor.h"
#include "TuioListener.h"

namespace TUIO {

// Touches: "/tuio/2Dcur set s x y X Y m", numbered by whoever receives or
// sends them. ObjectProfile says what a profile's description holds.
struct CursorProfile {
    using Entity = TuioCursor;
    static constexpr const char* address = "/tuio/2Dcur";
    static constexpr const char* name = "2Dcur";
    static constexpr const char* noun = "cursor";
    static constexpr const char* word = "cur";
    static constexpr Numbering numbering = Numbering::nearestFree;
    static constexpr const char* numberName = "cursor_id";
    static constexpr int32_t (*number)(const Entity&) = getter<Entity, &Entity::getCursorID>;
    static constexpr bool sentFromStart = true;

    static constexpr ProfileValue<Entity> shape[] = {
        {"x", getter<Entity, &Entity::getX>},
        {"y", getter<Entity, &Entity::getY>}};
    static constexpr ProfileValue<Entity> motion[] = {
        {"x_speed", getter<Entity, &Entity::getXSpeed>},
        {"y_speed", getter<Entity, &Entity::getYSpeed>},
        {"motion_accel", getter<Entity, &Entity::getMotionAccel>}};
    // A cursor's update line alone ends with a blank; readers of the
    // event lines expect exactly that.
    static constexpr const char* updateLineEnd = " ";

    static constexpr void (TuioListener::*added)(Entity*) = &TuioListener::addTuioCursor;
    static constexpr void (TuioListener::*updated)(Entity*) = &TuioListener::updateTuioCursor;
    static constexpr void (TuioListener::*removed)(Entity*) = &TuioListener::removeTuioCursor;
};

}  // namespace TUIO

#endif
