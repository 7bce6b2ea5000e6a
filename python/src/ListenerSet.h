#ifndef MAROVIN_PYTHON_LISTENERSET_H
#define MAROVIN_PYTHON_LISTENERSET_H

#include <pybind11/pybind11.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "Event.h"

// The Python listeners of a client: any objects with some of the methods
// of marovin.Listener, which are looked up once, when a listener is added.
// A method a listener inherits unchanged from marovin.Listener is never
// called, since it does nothing. Changed with the interpreter's lock held;
// deliver takes the lock itself, on the receive thread.
class ListenerSet {
public:
    // TypeError when the object has none of the methods.
    void add(const pybind11::object& listener);
    // ValueError when it is not one of the listeners.
    void remove(const pybind11::object& listener);
    // Lets go of every listener; deliver calls none from then on.
    void clear();
    bool empty() const { return count == 0; }

    // Calls the listeners' methods for each event of the frame, in order,
    // taking the interpreter's lock for the whole frame. An exception from a
    // method is reported on sys.stderr in one line and the calls go on.
    // Stops early once stopped is set (the client was closed meanwhile).
    void deliver(const std::vector<Event>& frame, const std::atomic<bool>& stopped);

    // The methods, in the order of their slots.
    static constexpr std::size_t methodCount = 10;
    static const std::array<const char*, methodCount> methodNames;

private:
    struct Entry {
        pybind11::object listener;
        std::array<pybind11::object, methodCount> methods;  // null where the listener has none
    };
    using Entries = std::vector<Entry>;

    static std::size_t slotOf(const Event& event);
    static void report(const Entry& entry, std::size_t slot, pybind11::error_already_set& error);

    // Replaced whole on every change, so that a delivery under way keeps the
    // list it started with, even when a method changes the listeners.
    std::shared_ptr<const Entries> entries = std::make_shared<Entries>();
    std::atomic<std::size_t> count{0};
};

#endif
