#ifndef TUIO_PROFILEVALUE_H
#define TUIO_PROFILEVALUE_H

namespace TUIO {

// One float of a profile's "set" message, as its entity of type Entity
// holds it: the name event lines give it and the getter that reads it.
template <class Entity>
struct ProfileValue {
    const char* name;
    float (Entity::*get)() const;

    // Most getters belong to a base without a vtable (TuioPoint's position),
    // reached through a pointer to a member of Entity that moves the object
    // pointer to that base. The undefined-behaviour sanitizers of GCC and
    // Clang take the moved pointer for an Entity with a broken vtable and
    // stop the program; the call is well-defined, so their vtable check is
    // off here.
    __attribute__((no_sanitize("vptr"))) float of(const Entity& entity) const { return (entity.*get)(); }
};

// How a profile's entities are numbered beside their session ids: by the
// tracker's symbol id, which its "set" messages carry after the session id,
// or by the smallest free id nearest to a new entity, which the sender and
// each client hand out on their own and which the messages do not carry.
enum class Numbering { symbol, nearestFree };

}  // namespace TUIO

#endif
