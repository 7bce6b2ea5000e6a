/*
 * Converts a received Event into the form Python sees. toPython takes the words for kind and type
 * from the two name functions, interns them and the profile, and casts the entity to its Python
 * object.
 */
#include "PythonEvent.h"

namespace py = pybind11;

namespace {

// The same few words for every event: the interpreter keeps one string of
// each, so that events share them rather than each making its own.
py::object word(const char* text) {
    PyObject* interned = PyUnicode_InternFromString(text);
    if (interned == nullptr) throw py::error_already_set();
    // Interning returns a new reference, so it is stolen; borrowing it would leak one count per
    // call.
    return py::reinterpret_steal<py::object>(interned);
}

}  // namespace

const char* kindName(Event::Kind kind) {
    switch (kind) {
        case Event::add: return "add";
        case Event::update: return "update";
        case Event::remove: return "remove";
        case Event::refresh: break;
    }
    return "refresh";
}

const char* typeName(const Event& event) {
    // The numbers are positions in the variant, so reordering its alternatives would misname the
    // types. A null name becomes None in toPython.
    switch (event.entity.index()) {
        case 1: return "object";
        case 2: return "cursor";
        case 3: return "blob";
        default: return nullptr;
    }
}

py::object entityOf(const Event& event) {
    return std::visit(
        [](const auto& state) -> py::object {
            using State = std::decay_t<decltype(state)>;
            // Decided at compile time, so that py::cast is never instantiated for std::monostate.
            if constexpr (std::is_same_v<State, std::monostate>)
                return py::none();
            else
                return py::cast(state);
        },
        event.entity);
}

PythonEvent toPython(const Event& event) {
    PythonEvent converted;
    converted.kind = word(kindName(event.kind));
    const char* type = typeName(event);
    converted.type = type ? word(type) : py::none();
    converted.entity = entityOf(event);
    converted.profile = word(event.profile);
    converted.sourceId = event.sourceId;
    converted.time = event.time;
    return converted;
}
