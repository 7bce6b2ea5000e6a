#include "EventIterator.h"

#include <cmath>

namespace py = pybind11;
using Clock = std::chrono::steady_clock;

namespace {

// How long a wait goes between looks at the signals: what Ctrl-C waits at most.
constexpr std::chrono::milliseconds signalSlice(50);

}  // namespace

EventIterator::EventIterator(std::shared_ptr<ClientCore> core, std::optional<double> seconds) : core(std::move(core)) {
    if (seconds) {
        if (!std::isfinite(*seconds) || *seconds < 0)
            throw py::value_error("timeout must be a number of seconds, 0 or more, or None");
        // Beyond a century it is a wait for ever, and the clock's arithmetic stays in range.
        if (*seconds < 3e9)
            timeout = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*seconds));
    }
    this->core->queue.open();
}

PythonEvent EventIterator::next() {
    if (!finished) {
        std::optional<Event> event = waitForEvent();
        if (event) return toPython(*event);
        finished = true;
    }
    throw py::stop_iteration();
}

std::optional<Event> EventIterator::waitForEvent() {
    // An event already queued is taken without giving up the interpreter's lock.
    if (std::optional<Event> queued = core->queue.pop(Clock::duration::zero())) return queued;
    Clock::time_point deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
    for (;;) {
        Clock::duration left = std::max(deadline - Clock::now(), Clock::duration::zero());
        std::optional<Event> event;
        {
            py::gil_scoped_release release;
            event = core->queue.pop(std::min<Clock::duration>(left, signalSlice));
        }
        // Closed, the queue holds nothing more once a pop finds it empty.
        if (event || core->queue.isClosed() || Clock::now() >= deadline) return event;
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
}
