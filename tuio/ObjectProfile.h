#ifndef TUIO_OBJECTPROFILE_H
#define TUIO_OBJECTPROFILE_H

#include <cstdint>

#include "ProfileValue.h"
#include "TuioListener.h"
#include "TuioObject.h"

namespace TUIO {

// Tagged objects: "/tuio/2Dobj set s i x y a X Y A m r", numbered by the
// tracker's symbol id.
//
// What a profile is, for the client, the sender and the tools alike: its
// address and short name, the values of its "set" message after the
// session id (and the symbol id) as its entity's getters, how its entities
// are numbered and which listener calls report them. The shape is what an
// entity is created and drawn with, beginning with x and y; the motion
// follows it on the wire, beginning with the speeds along x and y. The
// entity's constructor takes (time, session id, number, shape...), its
// update (time, shape...) and (time, shape..., motion...). Version2 says
// the same of the profile's TUIO 2.0 message.
struct ObjectProfile {
    using Entity = TuioObject;
    static constexpr const char* address = "/tuio/2Dobj";
    static constexpr const char* name = "2Dobj";  // in statistics and refresh calls
    static constexpr const char* noun = "object";
    static constexpr const char* word = "obj";  // in event lines
    static constexpr Numbering numbering = Numbering::symbol;
    static constexpr const char* numberName = "symbol_id";
    static constexpr int32_t (*number)(const Entity&) = getter<Entity, &Entity::getSymbolID>;
    // A sender announces it from construction on, empty as it may be.
    static constexpr bool sentFromStart = true;

    static constexpr ProfileValue<Entity> shape[] = {
        {"x", getter<Entity, &Entity::getX>},
        {"y", getter<Entity, &Entity::getY>},
        {"angle", getter<Entity, &Entity::getAngle>}};
    static constexpr ProfileValue<Entity> motion[] = {
        {"x_speed", getter<Entity, &Entity::getXSpeed>},
        {"y_speed", getter<Entity, &Entity::getYSpeed>},
        {"rotation_speed", getter<Entity, &Entity::getRotationSpeed>},
        {"motion_accel", getter<Entity, &Entity::getMotionAccel>},
        {"rotation_accel", getter<Entity, &Entity::getRotationAccel>}};
    // What a text event line puts after an update's values.
    static constexpr const char* updateLineEnd = "";

    // As TUIO 2.0 sends it: a token, "/tuio2/tok s_id tu_id c_id x y a
    // [X Y A m r]", the values of the set message after the type and user
    // ids and the component id, which is the symbol id. Every 2.0 component
    // may leave out its motion, as a group.
    struct Version2 {
        using Entity = TuioObject;
        static constexpr const char* address = "/tuio2/tok";
        // "tu_id": the type and user ids after the session id.
        static constexpr bool typeUser = true;
        // "c_id": the entity's number after them. Read as the symbol id by
        // a profile numbered by symbol and ignored by any other, which
        // numbers its entities itself; written from the number.
        static constexpr bool component = true;
        static constexpr int32_t (*number)(const Entity&) = ObjectProfile::number;
        static constexpr const auto& shape = ObjectProfile::shape;
        static constexpr const auto& motion = ObjectProfile::motion;
    };

    static constexpr void (TuioListener::*added)(Entity*) = &TuioListener::addTuioObject;
    static constexpr void (TuioListener::*updated)(Entity*) = &TuioListener::updateTuioObject;
    static constexpr void (TuioListener::*removed)(Entity*) = &TuioListener::removeTuioObject;
};

}  // namespace TUIO

#endif
