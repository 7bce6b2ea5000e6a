#ifndef MAROVIN_TOOLS_RELAY_REPORTSIGNAL_H
#define MAROVIN_TOOLS_RELAY_REPORTSIGNAL_H

// SIGUSR1 as a request for a report, read from a descriptor that a poll
// loop watches beside its sockets. Construct it on the main thread before
// any other thread starts, and before a StopSignal, whose waits let in only
// what was not blocked before it: the signal is blocked so it only ever
// queues up.
class ReportSignal {
public:
    // Throws std::runtime_error when the descriptor cannot be made.
    ReportSignal();
    ~ReportSignal();
    ReportSignal(const ReportSignal&) = delete;
    ReportSignal& operator=(const ReportSignal&) = delete;

    // Readable when a report was asked for.
    int descriptor() const { return fd; }
    // Whether a report was asked for since the last call.
    bool take();

private:
    int fd = -1;
};

#endif
