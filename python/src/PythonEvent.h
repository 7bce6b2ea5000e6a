#ifndef MAROVIN_PYTHON_PYTHONEVENT_H
#define MAROVIN_PYTHON_PYTHONEVENT_H

#include <pybind11/pybind11.h>

#include "Event.h"

// An Event as Python sees it: marovin.Event, whose entity is a
// marovin.Object, Cursor or Blob, or None for a refresh.
struct PythonEvent {
    pybind11::object kind;     // "add", "update", "remove" or "refresh"
    pybind11::object type;     // "object", "cursor" or "blob"; None for a refresh
    pybind11::object entity;   // None for a refresh
    pybind11::object profile;  // "2Dobj", "2Dcur", "2Dblb" or "tuio2"
    int32_t sourceId = 0;
    double time = 0;
};

// The interpreter's lock must be held for both.
pybind11::object entityOf(const Event& event);
PythonEvent toPython(const Event& event);

// The text of a kind and a type, as PythonEvent holds them.
const char* kindName(Event::Kind kind);
const char* typeName(const Event& event);

#endif
