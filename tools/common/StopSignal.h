#ifndef MAROVIN_TOOLS_COMMON_STOPSIGNAL_H
#define MAROVIN_TOOLS_COMMON_STOPSIGNAL_H

#include <poll.h>
#include <signal.h>

#include <chrono>

// Turns SIGINT and SIGTERM, or a request from any thread, into a request to
// stop that the main loop checks. The handler only sets a flag. Construct one on the main thread before any
// other thread starts: it blocks both signals there, threads started later
// inherit the block, and the signals are let in only while the main thread
// waits in sleepFor, waitForStop or poll, or calls takePending, so they
// always reach that thread and always end its wait. One at a time per process.
class StopSignal {
public:
    StopSignal();
    // Puts back the previous handlers and signal mask.
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    bool requested() const;
    // Asks for a stop as the signals do; safe from any thread, and it ends
    // a wait of the main thread at once.
    void requestStop() const;
    // Sleeps for the given time, or less when a stop is requested meanwhile.
    // A time already up still lets in a signal that is pending.
    void sleepFor(std::chrono::nanoseconds duration) const;
    // Lets in a SIGINT or SIGTERM that came while the main thread was busy,
    // without waiting: a loop that may never wait calls it now and then.
    void takePending() const;
    // Returns once a stop has been requested.
    void waitForStop() const;
    // Waits like sleepFor, and also until one of the descriptors is ready;
    // returns ppoll's result (-1 with EINTR when a signal ended the wait).
    int poll(pollfd* descriptors, nfds_t count, std::chrono::nanoseconds timeout) const;

private:
    // Waits until a signal, a request or the timeout (null: none).
    void wait(const timespec* timeout) const;

    int wakeFd;  // an eventfd that requestStop writes and the waits poll
    sigset_t previousMask;
    sigset_t waitingMask;  // the previous mask with both signals let in
    struct sigaction previousInterrupt;
    struct sigaction previousTerminate;
};

#endif
