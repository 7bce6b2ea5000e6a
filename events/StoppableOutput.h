#ifndef MAROVIN_EVENTS_STOPPABLEOUTPUT_H
#define MAROVIN_EVENTS_STOPPABLEOUTPUT_H

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

// The buffer of an output stream, written to a file descriptor, whose waits
// a stop can end. A program whose output may stall (a pipe nobody reads, a
// paused pager, a stopped terminal) installs it in std::cout so that it can
// still end promptly.
//
// What the stream receives is collected and written when the stream is
// flushed (the event logs flush after every line), each flush's text as one
// whole. A thread whose text the descriptor does not take waits for room, as
// it would in write(), which holds back a fast writer instead of queueing
// without limit. stop() ends every wait, now and later: text not yet begun is
// dropped, never torn; text already begun (longer than a pipe takes at once,
// or partly taken by a terminal) gets half a second more to go whole. After a
// stop, text the descriptor takes at once is still written.
//
// Pipes and terminals are written through a description of their own opened
// non-blocking, and sockets with non-blocking sends, so that no write can
// block; the descriptor's own description, which other processes may share,
// keeps its flags. Where no such description can be had, each write waits in
// poll() until the descriptor takes output and may then still block if
// another writer fills it first. Regular files are written as they are.
class StoppableOutput : public std::streambuf {
public:
    // Becomes the stream's buffer until it is destroyed; the stream and fd
    // are borrowed. A wait also ends, as stop() does, when one of stopSignals
    // is pending for the waiting thread: for a program that keeps its stop
    // signals blocked except where it waits for them, so that a thread stuck
    // on its output would never take them. The signals are left pending.
    StoppableOutput(std::ostream& stream, int fd, std::initializer_list<int> stopSignals = {});
    // Writes what is left (within the stop's rule), then gives the stream back its buffer.
    ~StoppableOutput() override;
    StoppableOutput(const StoppableOutput&) = delete;
    StoppableOutput& operator=(const StoppableOutput&) = delete;

    // From any thread, and from a signal handler.
    void stop();
    bool stopped() const { return stopRequested; }

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int_type overflow(int_type c) override;
    int sync() override;

private:
    enum class Target { OwnDescription, Socket, SharedDescription };
    using Clock = std::chrono::steady_clock;

    // With the lock held: appends, and writes once far more than a line waits unflushed.
    void collect(const char* text, std::size_t count);
    // With the lock held: false when the text could not be written.
    bool writePending();
    bool writeWhole(const char* data, std::size_t size);
    // One write without waiting: what write() returns, EAGAIN when nothing fits now.
    long writeSome(const char* data, std::size_t size);
    // Until the descriptor may take output, a stop, or the timeout (negative: none).
    void awaitRoom(int timeoutMs);

    std::ostream& stream;
    std::streambuf* previous;
    Target target = Target::SharedDescription;
    int targetFd;
    int ownFd = -1;     // the description of our own, when there is one
    int wakeFd = -1;    // eventfd that stop() makes readable
    int signalFd = -1;  // signalfd of the stop signals, never read
    std::atomic<bool> stopRequested{false};
    // Guards pending, and keeps each flush's text apart from another thread's.
    std::mutex mutex;
    std::string pending;
};

#endif
