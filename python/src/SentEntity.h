#ifndef MAROVIN_PYTHON_SENTENTITY_H
#define MAROVIN_PYTHON_SENTENTITY_H

#include <cstdint>
#include <memory>
#include <typeinfo>

#include "tuio/TuioContainer.h"

// What a sender created for a marovin.SentObject, SentCursor or SentBlob:
// the entity while it is registered, null once it is removed or its sender
// closed, so that a handle kept too long is refused rather than used after
// the entity is freed. Changed and read with the interpreter's lock held.
struct SentEntry {
    TUIO::TuioContainer* entity = nullptr;
    const void* sender = nullptr;             // the sender's state that registered it
    const std::type_info* type = nullptr;  // the entity's class, known without reading the entity
};

// The Python handle of one created entity of the given class.
template <class Entity>
struct SentEntity {
    std::shared_ptr<SentEntry> entry;
    int32_t sessionId = 0;
    int32_t number = 0;  // symbol id, cursor id or blob id, as it was added

    // Null once the entity is gone.
    Entity* entity() const { return static_cast<Entity*>(entry->entity); }
};

#endif
