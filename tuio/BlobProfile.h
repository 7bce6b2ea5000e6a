#ifndef TUIO_BLOBPROFILE_H
#define TUIO_BLOBPROFILE_H

#include <cstdint>

#include "ProfileValue.h"
#include "TuioBlob.h"
#include "TuioListener.h"

namespace TUIO {

// Untagged blobs: "/tuio/2Dblb set s x y a w h f X Y A m r", numbered as
// touches are, turning as objects do. ObjectProfile says what a profile's
// description holds.
struct BlobProfile {
    using Entity = TuioBlob;
    static constexpr const char* address = "/tuio/2Dblb";
    static constexpr const char* name = "2Dblb";
    static constexpr const char* noun = "blob";
    static constexpr const char* word = "blb";
    static constexpr Numbering numbering = Numbering::nearestFree;
    static constexpr const char* numberName = "blob_id";
    static constexpr int32_t (*number)(const Entity&) = getter<Entity, &Entity::getBlobID>;
    // Receivers of the first two profiles never had it: a sender puts it on
    // the wire from its first blob on.
    static constexpr bool sentFromStart = false;

    static constexpr ProfileValue<Entity> shape[] = {
        {"x", getter<Entity, &Entity::getX>},
        {"y", getter<Entity, &Entity::getY>},
        {"angle", getter<Entity, &Entity::getAngle>},
        {"width", getter<Entity, &Entity::getWidth>},
        {"height", getter<Entity, &Entity::getHeight>},
        {"area", getter<Entity, &Entity::getArea>}};
    static constexpr ProfileValue<Entity> motion[] = {
        {"x_speed", getter<Entity, &Entity::getXSpeed>},
        {"y_speed", getter<Entity, &Entity::getYSpeed>},
        {"rotation_speed", getter<Entity, &Entity::getRotationSpeed>},
        {"motion_accel", getter<Entity, &Entity::getMotionAccel>},
        {"rotation_accel", getter<Entity, &Entity::getRotationAccel>}};
    static constexpr const char* updateLineEnd = "";

    // As TUIO 2.0 sends it: bounds, "/tuio2/bnd s_id x y a w h f [X Y A m
    // r]", the values of the set message alone.
    struct Version2 {
        using Entity = TuioBlob;
        static constexpr const char* address = "/tuio2/bnd";
        static constexpr bool typeUser = false;
        static constexpr bool component = false;
        static constexpr int32_t (*number)(const Entity&) = BlobProfile::number;
        static constexpr const auto& shape = BlobProfile::shape;
        static constexpr const auto& motion = BlobProfile::motion;
    };

    static constexpr void (TuioListener::*added)(Entity*) = &TuioListener::addTuioBlob;
    static constexpr void (TuioListener::*updated)(Entity*) = &TuioListener::updateTuioBlob;
    static constexpr void (TuioListener::*removed)(Entity*) = &TuioListener::removeTuioBlob;
};

}  // namespace TUIO

#endif
