#ifndef MAROVIN_EVENTS_ENTITYEVENT_H
#define MAROVIN_EVENTS_ENTITYEVENT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "tuio/ProfileValues.h"
#include "tuio/TuioContainer.h"
#include "tuio/TuioProfiles.h"

// One event of an entity of any profile, as the event lines show it: what
// happened, the entity, and what its profile's description says of it.
struct EntityEvent {
    enum class Change { add, set, del };
    // A value of the shape under the name the profile gives it.
    struct Value {
        const char* name;
        float value;
    };
    static constexpr std::size_t mostShapeValues = 8;

    Change change;
    const TUIO::TuioContainer& entity;
    std::size_t profile;        // its place in TuioProfiles
    const char* profileName;    // "2Dobj", ...
    const char* word;           // "obj", ...
    const char* noun;           // "object", ...
    const char* numberName;     // "symbol_id", ...
    const char* updateLineEnd;  // what a text update line ends with
    int32_t number;             // the symbol id, cursor id, ...
    std::array<Value, mostShapeValues> shape{};
    std::size_t shapeCount = 0;
    // Whether the entity turns, and then its rotation's speed and acceleration.
    bool turns = false;
    float rotationSpeed = 0, rotationAccel = 0;

    // "add", "set" or "del".
    const char* verb() const;

    // The event of an entity of one of TuioProfiles.
    template <class Entity>
    static EntityEvent of(Change change, const Entity& entity);

private:
    template <class Profile>
    static constexpr std::size_t motionIndex(std::string_view name) {
        for (std::size_t i = 0; i < std::size(Profile::motion); ++i)
            if (name == Profile::motion[i].name) return i;
        return std::size(Profile::motion);
    }
};

template <class Entity>
EntityEvent EntityEvent::of(Change change, const Entity& entity) {
    using Profile = TUIO::TuioProfiles::ForEntity<Entity>;
    static_assert(std::size(Profile::shape) <= mostShapeValues, "room for every shape value");
    EntityEvent event{change,
                      entity,
                      TUIO::TuioProfiles::indexOf<Profile>,
                      Profile::name,
                      Profile::word,
                      Profile::noun,
                      Profile::numberName,
                      Profile::updateLineEnd,
                      TUIO::ProfileValues<Profile>::numberOf(entity)};
    for (const auto& value : Profile::shape) event.shape[event.shapeCount++] = {value.name, value.of(entity)};
    constexpr std::size_t speed = motionIndex<Profile>("rotation_speed");
    constexpr std::size_t accel = motionIndex<Profile>("rotation_accel");
    if constexpr (speed < std::size(Profile::motion) && accel < std::size(Profile::motion)) {
        event.turns = true;
        event.rotationSpeed = Profile::motion[speed].of(entity);
        event.rotationAccel = Profile::motion[accel].of(entity);
    }
    return event;
}

#endif
