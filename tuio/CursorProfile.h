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

    // As TUIO 2.0 sends it: a pointer, "/tuio2/ptr s_id tu_id c_id x y a
    // shear radius press [X Y P m p]", with the pressure's speed and
    // acceleration in its motion.
    struct Version2 {
        using Entity = TuioCursor;
        static constexpr const char* address = "/tuio2/ptr";
        static constexpr bool typeUser = true;
        static constexpr bool component = true;
        static constexpr int32_t (*number)(const Entity&) = CursorProfile::number;
        static constexpr ProfileValue<Entity> shape[] = {
            {"x", getter<Entity, &Entity::getX>},
            {"y", getter<Entity, &Entity::getY>},
            {"angle", getter<Entity, &Entity::getAngle>},
            {"shear", getter<Entity, &Entity::getShear>},
            {"radius", getter<Entity, &Entity::getRadius>},
            {"pressure", getter<Entity, &Entity::getPressure>}};
        static constexpr ProfileValue<Entity> motion[] = {
            {"x_speed", getter<Entity, &Entity::getXSpeed>},
            {"y_speed", getter<Entity, &Entity::getYSpeed>},
            {"pressure_speed", getter<Entity, &Entity::getPressureSpeed>},
            {"motion_accel", getter<Entity, &Entity::getMotionAccel>},
            {"pressure_accel", getter<Entity, &Entity::getPressureAccel>}};
    };

    static constexpr void (TuioListener::*added)(Entity*) = &TuioListener::addTuioCursor;
    static constexpr void (TuioListener::*updated)(Entity*) = &TuioListener::updateTuioCursor;
    static constexpr void (TuioListener::*removed)(Entity*) = &TuioListener::removeTuioCursor;
};

}  // namespace TUIO

#endif
