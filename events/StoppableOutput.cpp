#include "events/StoppableOutput.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

// Text collected without a flush is written once it reaches this size, so
// that a stream that is never flushed cannot grow without limit.
const std::size_t unflushedLimit = 64 * 1024;
// How long text already begun may still take to go whole after a stop.
const auto begunTextGrace = std::chrono::milliseconds(500);

// A description of the pipe or terminal of fd that is ours alone, opened
// non-blocking; -1 when the system gives none. (Reopening a regular file
// would start at its beginning; those are never reopened.)
int ownNonBlockingDescription(int fd) {
    struct stat status;
    if (fstat(fd, &status) != 0 || !(S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode))) return -1;
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return -1;
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    return open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (flags & O_APPEND));
}

bool isSocket(int fd) {
    struct stat status;
    return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

}  // namespace

StoppableOutput::StoppableOutput(std::ostream& stream, int fd, std::initializer_list<int> stopSignals)
    : stream(stream), previous(stream.rdbuf()), targetFd(fd) {
    ownFd = ownNonBlockingDescription(fd);
    if (ownFd >= 0) {
        target = Target::OwnDescription;
        targetFd = ownFd;
    } else if (isSocket(fd)) {
        target = Target::Socket;
    }
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopSignals.size() > 0) {
        sigset_t signals;
        sigemptyset(&signals);
        for (int signal : stopSignals) sigaddset(&signals, signal);
        signalFd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    stream.rdbuf(this);
}

StoppableOutput::~StoppableOutput() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        writePending();
    }
    stream.rdbuf(previous);
    for (int fd : {ownFd, wakeFd, signalFd})
        if (fd >= 0) close(fd);
}

void StoppableOutput::stop() {
    stopRequested = true;
    if (wakeFd >= 0) {
        uint64_t one = 1;
        // Only a full counter refuses, and then it is readable already.
        ssize_t written = write(wakeFd, &one, sizeof one);
        (void)written;
    }
}

std::streamsize StoppableOutput::xsputn(const char* text, std::streamsize count) {
    std::lock_guard<std::mutex> lock(mutex);
    collect(text, static_cast<std::size_t>(count));
    return count;
}

StoppableOutput::int_type StoppableOutput::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    char ch = traits_type::to_char_type(c);
    std::lock_guard<std::mutex> lock(mutex);
    collect(&ch, 1);
    return c;
}

// Text given up for a stop is no failure of the stream: it stays usable for
// whatever the program still writes.
int StoppableOutput::sync() {
    std::lock_guard<std::mutex> lock(mutex);
    return writePending() || stopped() ? 0 : -1;
}

void StoppableOutput::collect(const char* text, std::size_t count) {
    pending.append(text, count);
    if (pending.size() >= unflushedLimit) writePending();
}

bool StoppableOutput::writePending() {
    if (pending.empty()) return true;
    bool written = writeWhole(pending.data(), pending.size());
    pending.clear();
    return written;
}

bool StoppableOutput::writeWhole(const char* data, std::size_t size) {
    std::size_t done = 0;
    Clock::time_point giveUpAt = Clock::time_point::max();
    while (done < size) {
        long n = writeSome(data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // A broken output (a reader gone, with SIGPIPE ignored) drops the text.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        int timeoutMs = -1;
        if (stopped()) {
            if (done == 0) return false;
            Clock::time_point now = Clock::now();
            if (giveUpAt == Clock::time_point::max()) giveUpAt = now + begunTextGrace;
            if (now >= giveUpAt) return false;
            timeoutMs = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(giveUpAt - now).count() + 1);
        }
        awaitRoom(timeoutMs);
    }
    return true;
}

long StoppableOutput::writeSome(const char* data, std::size_t size) {
    switch (target) {
        case Target::OwnDescription: return write(targetFd, data, size);
        case Target::Socket: return send(targetFd, data, size, MSG_DONTWAIT);
        case Target::SharedDescription: break;
    }
    pollfd room{targetFd, POLLOUT, 0};
    if (poll(&room, 1, 0) == 0) {
        errno = EAGAIN;
        return -1;
    }
    return write(targetFd, data, size);
}

// Once a stop has come (timeoutMs set) only room is waited for: the wake-up
// and a pending signal would end the wait at once.
void StoppableOutput::awaitRoom(int timeoutMs) {
    pollfd fds[3];
    nfds_t count = 0;
    fds[count++] = pollfd{targetFd, POLLOUT, 0};
    if (timeoutMs < 0) {
        if (wakeFd >= 0) fds[count++] = pollfd{wakeFd, POLLIN, 0};
        if (signalFd >= 0) fds[count++] = pollfd{signalFd, POLLIN, 0};
    }
    if (poll(fds, count, timeoutMs) <= 0) return;
    for (nfds_t i = 1; i < count; ++i)
        if (fds[i].revents != 0) stop();
}
