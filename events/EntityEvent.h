#ifndef MAROVIN_EVENTS_ENTITYEVENT_H
#define MAROVIN_EVENTS_ENTITYEVENT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "tuio/ProfileValues.h"
#include "tuio/TuioContainer.h"
#include "tuio/TuioObject.h"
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
    static constexpr std::size_t mostVersion2Values = 8;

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

    // What an entity that came in TUIO 2.0 has beside its 1.1 values:
    // whether its message carries type and user ids, the values of its 2.0
    // description that the 1.1 one lacks (a pointer's angle, shear, radius
    // and pressure, ...), and an object's symbol content.
    bool version2 = false;
    bool typeUser = false;
    std::array<Value, mostVersion2Values> version2Values{};
    std::size_t version2Count = 0;
    const std::string* symbolGroup = nullptr;
    const std::string* symbolData = nullptr;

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
    // Whether the 1.1 description has a value of that name.
    template <class Profile>
    static constexpr bool inVersion1(std::string_view name) {
        for (const auto& value : Profile::shape)
            if (name == value.name) return true;
        return motionIndex<Profile>(name) < std::size(Profile::motion);
    }
    template <class Profile, class Values>
    void addVersion2Values(const Values& values, const typename Profile::Entity& entity) {
        for (const auto& value : values)
            if (!inVersion1<Profile>(value.name)) version2Values[version2Count++] = {value.name, value.of(entity)};
    }
    void addSymbol(const TUIO::TuioObject& tobj) {
        symbolGroup = &tobj.getSymbolGroup();
        symbolData = &tobj.getSymbolData();
    }
    void addSymbol(const TUIO::TuioContainer&) {}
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
    if (entity.getTuioVersion() == TUIO::TuioVersion::v2) {
        using Version2 = typename Profile::Version2;
        static_assert(std::size(Version2::shape) + std::size(Version2::motion) <=
                          mostVersion2Values + std::size(Profile::shape) + std::size(Profile::motion),
                      "room for every value that 2.0 adds");
        event.version2 = true;
        event.typeUser = Version2::typeUser;
        event.addVersion2Values<Profile>(Version2::shape, entity);
        event.addVersion2Values<Profile>(Version2::motion, entity);
        event.addSymbol(entity);
    }
    return event;
}

#endif
