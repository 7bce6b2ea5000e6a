/*
 * Resolves a listener's methods into a fixed table of slots when it is added, then calls them by
 * slot for each event of a frame. The interpreter's lock guards the list, while the atomic count
 * lets empty() be asked without it. A method that raises is reported and the remaining calls go
 * on.
 */
#include "ListenerSet.h"

#include <iostream>
#include <string>

#include "PythonEvent.h"

namespace py = pybind11;

// slotOf computes indexes into this order: three kinds for each entity type, then refresh last.
const std::array<const char*, ListenerSet::methodCount> ListenerSet::methodNames = {
    "add_object", "update_object", "remove_object", "add_cursor", "update_cursor",
    "remove_cursor", "add_blob",   "update_blob",   "remove_blob", "refresh"};

namespace {

// marovin.Listener, whose methods do nothing; None when the package is not there.
py::object listenerBase() {
    try {
        return py::module_::import("marovin").attr("Listener");
    } catch (py::error_already_set&) {
        return py::none();
    }
}

// The message of an exception on one line.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

}  // namespace

void ListenerSet::add(const py::object& listener) {
    py::object base = listenerBase(), type = py::type::of(listener);
    Entry entry{listener, {}};
    bool any = false;
    for (std::size_t slot = 0; slot < methodCount; ++slot) {
        const char* name = methodNames[slot];
        if (!py::hasattr(listener, name)) continue;
        // The comparison is made on the types because reading a method from an instance makes a
        // new bound object each time, which would never be identical.
        if (!base.is_none() && py::hasattr(type, name) && type.attr(name).is(base.attr(name))) continue;
        py::object method = listener.attr(name);
        if (!PyCallable_Check(method.ptr())) continue;
        entry.methods[slot] = method;
        any = true;
    }
    // An instance of marovin.Listener that overrides nothing is accepted, with every slot null.
    if (!any && (base.is_none() || !py::isinstance(listener, base)))
        throw py::type_error("a listener needs at least one of the methods of marovin.Listener "
                             "(add_object, update_cursor, refresh, ...)");
    auto changed = std::make_shared<Entries>(*entries);
    changed->push_back(std::move(entry));
    entries = std::move(changed);
    count = entries->size();
}

void ListenerSet::remove(const py::object& listener) {
    auto changed = std::make_shared<Entries>(*entries);
    for (auto it = changed->begin(); it != changed->end(); ++it) {
        // Matches by identity, not equality, and takes out one entry, so a listener added twice is
        // still called once.
        if (!it->listener.is(listener)) continue;
        changed->erase(it);
        entries = std::move(changed);
        count = entries->size();
        return;
    }
    throw py::value_error("not a listener of this client");
}

void ListenerSet::clear() {
    entries = std::make_shared<Entries>();
    count = 0;
}

std::size_t ListenerSet::slotOf(const Event& event) {
    if (event.kind == Event::refresh) return methodCount - 1;
    // For variant index 2 and kind 1 this gives 3 * (2 - 1) + 1 = 4, update_cursor. Index 0 would
    // wrap around, so an event without an entity must be a refresh.
    return 3 * (event.entity.index() - 1) + static_cast<std::size_t>(event.kind);
}

void ListenerSet::deliver(const std::vector<Event>& frame, const std::atomic<bool>& stopped) {
    py::gil_scoped_acquire lock;
    // Declared after the lock, so it is released first: dropping the last reference to a list
    // frees Python objects, which needs the lock.
    std::shared_ptr<const Entries> current = entries;
    for (const Event& event : frame) {
        if (stopped) break;
        std::size_t slot = slotOf(event);
        py::object argument;
        for (const Entry& entry : *current) {
            const py::object& method = entry.methods[slot];
            if (!method || stopped) continue;
            try {
                if (event.kind == Event::refresh) {
                    method(event.time, event.profile, event.sourceId);
                } else {
                    // Built at the first listener that wants it, then shared by the others.
                    if (!argument) argument = entityOf(event);
                    method(argument);
                }
            } catch (py::error_already_set& error) {
                report(entry, slot, error);
            }
        }
    }
}

// "marovin: TouchPrinter.add_cursor raised ZeroDivisionError: division by zero"
void ListenerSet::report(const Entry& entry, std::size_t slot, py::error_already_set& error) {
    std::string line;
    // Reading the names or the message can run Python code that raises in turn, so a plainer line
    // stands ready.
    try {
        line = "marovin: " + py::str(py::type::of(entry.listener).attr("__qualname__")).cast<std::string>() + "." +
               methodNames[slot] + " raised " + py::str(error.type().attr("__qualname__")).cast<std::string>();
        std::string message = oneLine(py::str(error.value()).cast<std::string>());
        if (!message.empty()) line += ": " + message;
    } catch (py::error_already_set&) {
        line = std::string("marovin: a listener's ") + methodNames[slot] + " raised an exception";
    }
    line += "\n";
    try {
        py::object stderrFile = py::module_::import("sys").attr("stderr");
        if (!stderrFile.is_none()) {
            stderrFile.attr("write")(line);
            return;
        }
    } catch (py::error_already_set&) {
    }
    // Reached when sys.stderr is None or its write failed.
    std::cerr << line << std::flush;
}
