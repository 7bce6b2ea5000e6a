#include "tools/common/StopSignal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>

namespace {

// Lock-free, so both the signal handler and other threads may set it.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void stopOnSignal(int) { stopRequested = true; }

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

StopSignal::StopSignal() : wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    stopRequested = false;
    sigset_t blocked = stopSignals();
    pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);
    waitingMask = previousMask;
    sigdelset(&waitingMask, SIGINT);
    sigdelset(&waitingMask, SIGTERM);

    struct sigaction action {};
    action.sa_handler = stopOnSignal;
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
    if (wakeFd >= 0) close(wakeFd);
}

bool StopSignal::requested() const { return stopRequested; }

void StopSignal::requestStop() const {
    stopRequested = true;
    std::uint64_t one = 1;
    if (wakeFd >= 0 && write(wakeFd, &one, sizeof one) < 0) {
        // The counter is already set: the wait wakes all the same.
    }
}

// ppoll lets the signals in and sleeps in one step, so a signal that comes
// just before the sleep still ends it; a request makes the eventfd readable.
void StopSignal::wait(const timespec* timeout) const {
    pollfd wake{wakeFd, POLLIN, 0};
    ppoll(&wake, wakeFd >= 0 ? 1 : 0, timeout, &waitingMask);
}

void StopSignal::sleepFor(std::chrono::nanoseconds duration) const {
    if (requested()) return;
    if (duration.count() <= 0) return takePending();
    auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration);
    timespec timeout{static_cast<time_t>(whole.count()), static_cast<long>((duration - whole).count())};
    wait(&timeout);
}

void StopSignal::takePending() const {
    const timespec none{0, 0};
    wait(&none);
}

void StopSignal::waitForStop() const {
    while (!requested()) wait(nullptr);
}

int StopSignal::poll(pollfd* descriptors, nfds_t count, std::chrono::nanoseconds timeout) const {
    if (requested()) return 0;
    if (timeout.count() < 0) timeout = timeout.zero();
    auto whole = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    timespec limit{static_cast<time_t>(whole.count()), static_cast<long>((timeout - whole).count())};
    return ppoll(descriptors, count, &limit, &waitingMask);
}
