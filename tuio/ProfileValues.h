#ifndef TUIO_PROFILEVALUES_H
#define TUIO_PROFILEVALUES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>

#include "ProfileValue.h"
#include "TuioTime.h"

namespace TUIO {

// An entity's values as its profile's description lists them, the shape and
// then the motion, and entities made and moved from such values: what code
// written once for every profile reads and writes.
template <class Profile>
struct ProfileValues {
    using Entity = typename Profile::Entity;
    static constexpr std::size_t shapeCount = std::size(Profile::shape);
    static constexpr std::size_t count = shapeCount + std::size(Profile::motion);
    using Values = std::array<float, count>;

    // The description of the value at index: its name and getter.
    static constexpr const ProfileValue<Entity>& at(std::size_t index) {
        return index < shapeCount ? Profile::shape[index] : Profile::motion[index - shapeCount];
    }
    // The entity's value at index, read through a getter known at compile
    // time, so that it is called directly (and inlined where it can be).
    template <std::size_t Index>
    static float valueOf(const Entity& entity) {
        constexpr float (*get)(const Entity&) = at(Index).get;
        return get(entity);
    }
    static Values of(const Entity& entity) { return of(entity, std::make_index_sequence<count>()); }
    // The entity's number beside its session id: its symbol id or the id handed out.
    static int32_t numberOf(const Entity& entity) { return Profile::number(entity); }

    // At rest at time with the values' shape.
    static std::unique_ptr<Entity> create(TuioTime time, int32_t sessionId, int32_t number, const Values& values) {
        return create(time, sessionId, number, values, std::make_index_sequence<shapeCount>());
    }
    // To every value at time.
    static void update(Entity& entity, TuioTime time, const Values& values) {
        update(entity, time, values, std::make_index_sequence<count>());
    }
    // To the values' shape at time, the motion derived from the path.
    static void updateShape(Entity& entity, TuioTime time, const Values& values) {
        update(entity, time, values, std::make_index_sequence<shapeCount>());
    }
    // To every value, under the time of the latest path point.
    static void updateInPlace(Entity& entity, const Values& values) {
        updateInPlace(entity, values, std::make_index_sequence<count>());
    }

private:
    template <std::size_t... Index>
    static Values of(const Entity& entity, std::index_sequence<Index...>) {
        return {valueOf<Index>(entity)...};
    }
    template <std::size_t... Index>
    static std::unique_ptr<Entity> create(TuioTime time, int32_t sessionId, int32_t number, const Values& values,
                                          std::index_sequence<Index...>) {
        return std::make_unique<Entity>(time, sessionId, number, values[Index]...);
    }
    template <std::size_t... Index>
    static void update(Entity& entity, TuioTime time, const Values& values, std::index_sequence<Index...>) {
        entity.update(time, values[Index]...);
    }
    template <std::size_t... Index>
    static void updateInPlace(Entity& entity, const Values& values, std::index_sequence<Index...>) {
        entity.update(values[Index]...);
    }
};

}  // namespace TUIO

#endif
