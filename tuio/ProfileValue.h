#ifndef TUIO_PROFILEVALUE_H
#define TUIO_PROFILEVALUE_H

#include <functional>

namespace TUIO {

// A member getter of Entity or of one of its bases as a plain function of
// the entity: getter<TuioCursor, &TuioCursor::getX>.
template <class Entity, auto member>
auto getter(const Entity& entity) {
    return std::invoke(member, entity);
}

// One float of a profile's "set" message, as its entity of type Entity
// holds it: the name event lines give it and the getter that reads it.
template <class Entity>
struct ProfileValue {
    const char* name;
    float (*get)(const Entity&);

    float of(const Entity& entity) const { return get(entity); }
};

// How a profile's entities are numbered beside their session ids: by the
// tracker's symbol id, which its "set" messages carry after the session id,
// or by the smallest free id nearest to a new entity, which the sender and
// each client hand out on their own and which the messages do not carry.
enum class Numbering { symbol, nearestFree };

}  // namespace TUIO

#endif
