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
    static constexpr int32_t (Entity::*number)() const = &Entity::getCursorID;
    static constexpr bool sentFromStart = true;

    static constexpr ProfileValue<Entity> shape[] = {{"x", &Entity::getX}, {"y", &Entity::getY}};
    static constexpr ProfileValue<Entity> motion[] = {{"x_speed", &Entity::getXSpeed},
                                                      {"y_speed", &Entity::getYSpeed},
                                                      {"motion_accel", &Entity::getMotionAccel}};
    // A cursor's update line alone ends with a blank; readers of the
    // event lines expect exactly that.
    static constexpr const char* updateLineEnd = " ";

    // As TUIO 2.0 sends it: a pointer, "/tuio2/ptr s_id tu_id c_id x y a
    // shear radius press [X Y P m p]", with the pressure's speed and
    // acceleration in its motion.
    struct Version2 {
        static constexpr const char* address = "/tuio2/ptr";
        static constexpr bool typeUser = true;
        static constexpr bool component = true;
        static constexpr ProfileValue<Entity> shape[] = {{"x", &Entity::getX},          {"y", &Entity::getY},
                                                         {"angle", &Entity::getAngle},   {"shear", &Entity::getShear},
                                                         {"radius", &Entity::getRadius}, {"pressure", &Entity::getPressure}};
        static constexpr ProfileValue<Entity> motion[] = {{"x_speed", &Entity::getXSpeed},
                                                          {"y_speed", &Entity::getYSpeed},
                                                          {"pressure_speed", &Entity::getPressureSpeed},
                                                          {"motion_accel", &Entity::getMotionAccel},
                                                          {"pressure_accel", &Entity::getPressureAccel}};
    };

    static constexpr void (TuioListener::*added)(Entity*) = &TuioListener::addTuioCursor;
    static constexpr void (TuioListener::*updated)(Entity*) = &TuioListener::updateTuioCursor;
    static constexpr void (TuioListener::*removed)(Entity*) = &TuioListener::removeTuioCursor;
};

}  // namespace TUIO

#endif
