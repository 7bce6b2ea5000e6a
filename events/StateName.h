#ifndef MAROVIN_EVENTS_STATENAME_H
#define MAROVIN_EVENTS_STATENAME_H

#include <cstdint>

#include "tuio/TuioContainer.h"

// An entity's state as the JSON lines and the Python module name it.
inline const char* stateName(int32_t state) {
    switch (state) {
        case TUIO::Added: return "added";
        case TUIO::Accelerating: return "accelerating";
        case TUIO::Decelerating: return "decelerating";
        case TUIO::Stopped: return "stopped";
        case TUIO::Removed: return "removed";
        case TUIO::Rotating: return "rotating";
        default: return "unknown";
    }
}

#endif
