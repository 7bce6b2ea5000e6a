#ifndef TUIO_PROFILEVALUE_H
#define TUIO_PROFILEVALUE_H

namespace TUIO {

// One float of a profile's "set" message, as its entity of type Entity
// holds it: the name event lines give it and the getter that reads it.
template <class Entity>
struct ProfileValue {
    const char* name;
    float (Entity::*get)() const;

    // A getter of a base without virtual functions (TuioPoint's getX) moves
    // the object's address past the derived class's vtable pointer; GCC's
    // -fsanitize=vptr checks the moved address as an Entity and reports a
    // call that is valid, so that check is off here.
    __attribute__((no_sanitize("vptr"))) float of(const Entity& entity) const { return (entity.*get)(); }
};

// How a profile's entities are numbered beside their session ids: by the
// tracker's symbol id, which its "set" messages carry after the session id,
// or by the smallest free id nearest to a new entity, which the sender and
// each client hand out on their own and which the messages do not carry.
enum class Numbering { symbol, nearestFree };

}  // namespace TUIO

#endif
