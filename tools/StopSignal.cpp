#include "tools/StopSignal.h"

#include <poll.h>

#include <csignal>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void requestStop(int) { stopRequested = 1; }

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

StopSignal::StopSignal() {
    stopRequested = 0;
    sigset_t blocked = stopSignals();
    pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);
    waitingMask = previousMask;
    sigdelset(&waitingMask, SIGINT);
    sigdelset(&waitingMask, SIGTERM);

    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait that a signal interrupts returns at once.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, &previousInterrupt);
    sigaction(SIGTERM, &action, &previousTerminate);
}

// The mask first: a signal still pending meets the flag-setting handler,
// not a default action that would end the process after a clean stop.
StopSignal::~StopSignal() {
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
}

bool StopSignal::requested() const { return stopRequested != 0; }

// ppoll lets the signals in and sleeps in one step, so a signal that comes
// just before the sleep still ends it.
void StopSignal::sleepFor(std::chrono::nanoseconds duration) const {
    if (requested() || duration.count() <= 0) return;
    auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration);
    timespec timeout{static_cast<time_t>(whole.count()), static_cast<long>((duration - whole).count())};
    ppoll(nullptr, 0, &timeout, &waitingMask);
}

void StopSignal::waitForStop() const {
    while (!requested()) sigsuspend(&waitingMask);
}

int StopSignal::poll(pollfd* descriptors, nfds_t count, std::chrono::nanoseconds timeout) const {
    if (requested()) return 0;
    if (timeout.count() < 0) timeout = timeout.zero();
    auto whole = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    timespec limit{static_cast<time_t>(whole.count()), static_cast<long>((timeout - whole).count())};
    return ppoll(descriptors, count, &limit, &waitingMask);
}
