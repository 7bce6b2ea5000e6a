#ifndef MAROVIN_PYTHON_EVENTITERATOR_H
#define MAROVIN_PYTHON_EVENTITERATOR_H

#include <chrono>
#include <memory>
#include <optional>

#include "ClientCore.h"
#include "PythonEvent.h"

// client.events(timeout): the client's events one at a time, for a script
// that wants no threads. Each wait for the next event lasts at most timeout
// seconds (for ever without one); the iteration ends when none came in that
// time, or once the client is closed and what it queued is taken. Waits
// leave the interpreter's lock to other threads and end with
// KeyboardInterrupt at Ctrl-C (or whatever another signal handler raises).
class EventIterator {
public:
    // timeout: seconds, 0 or more; ValueError otherwise.
    EventIterator(std::shared_ptr<ClientCore> core, std::optional<double> timeout);

    // Raises StopIteration at the end, and from then on.
    PythonEvent next();

private:
    std::optional<Event> waitForEvent();

    std::shared_ptr<ClientCore> core;
    std::optional<std::chrono::steady_clock::duration> timeout;
    bool finished = false;
};

#endif
