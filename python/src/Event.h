#ifndef MAROVIN_PYTHON_EVENT_H
#define MAROVIN_PYTHON_EVENT_H

#include <cstdint>
#include <variant>

#include "EntityState.h"

// One change a client reported: an entity added, updated or removed (with
// its state then), or the end of a frame of a profile of a source.
struct Event {
    enum Kind { add, update, remove, refresh };
    Kind kind = refresh;
    std::variant<std::monostate, ObjectState, CursorState, BlobState> entity;  // empty for a refresh
    const char* profile = "";  // "2Dobj", "2Dcur", "2Dblb" or "tuio2"; static storage
    int32_t sourceId = 0;
    double time = 0;  // session seconds
};

#endif
