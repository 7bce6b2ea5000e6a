/*
 * Starts a program with posix_spawnp and collects its output through pipes, without a reader
 * thread. Data moves only inside pump(), which appends to the two buffers and sets a descriptor to
 * -1 once its pipe ends; the line readers, waitForExit() and the draining calls all loop over it
 * until a deadline. The exit status is stored when the child is reaped, and from then on childPid
 * is no longer waited for or signalled.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

std::string variableName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The parent's environment with the changes applied.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> result;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const std::string& change : changes) replaced |= variableName(change) == variableName(entry);
        if (!replaced) result.push_back(entry);
    }
    // A bare NAME has already dropped the inherited entry above and adds nothing here.
    for (const std::string& change : changes)
        if (change.find('=') != std::string::npos) result.push_back(change);
    return result;
}

// The result points into the strings, so they must outlive it and stay unchanged; the closing null
// is the end mark that posix_spawnp expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// A child killed by SIGKILL (9) gives 128 + 9 = 137.
int decodeStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Clamped at zero because poll takes a negative timeout as "wait forever".
milliseconds remaining(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? left : milliseconds(0);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           ErrorOutput errorOutput, int standardOutput) {
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the pipe ends themselves out of the child; the copies that dup2 makes as
    // descriptors 1 and 2 lack the flag and survive.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe for " + argv.at(0));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, standardOutput >= 0 ? standardOutput : outPipe[1], 1);
    if (errorOutput == ErrorOutput::Captured)
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> args = argv;
    std::vector<std::string> env = mergedEnvironment(environment);
    int failure = posix_spawnp(&childPid, args.at(0).c_str(), &actions, nullptr, pointers(args).data(),
                               pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write ends, or a read would never see the end of the output.
    close(outPipe[1]);
    close(errPipe[1]);
    outFd = outPipe[0];
    errFd = errPipe[0];
    if (standardOutput >= 0) {
        close(outFd);
        outFd = -1;
    }
    if (errorOutput == ErrorOutput::Discarded) {
        close(errFd);
        errFd = -1;
    }
    // The destructor does not run when a constructor throws, so the read ends are closed here.
    if (failure != 0) {
        close(outFd);
        if (errFd >= 0) close(errFd);
        throw std::runtime_error("cannot start " + argv.at(0) + ": " + std::strerror(failure));
    }
}

ChildProcess::~ChildProcess() {
    stop(milliseconds(0));
    if (outFd >= 0) close(outFd);
    if (errFd >= 0) close(errFd);
}

ChildProcess::Result ChildProcess::run(const std::vector<std::string>& argv,
                                       const std::vector<std::string>& environment, milliseconds timeout) {
    ChildProcess child(argv, environment);
    std::optional<int> status = child.waitForExit(timeout);
    if (!status) throw std::runtime_error(argv.at(0) + " did not finish in time");
    std::string out = child.restOfOutput();
    return Result{*status, out, child.errorText()};
}

void ChildProcess::stop(milliseconds grace) {
    // A reaped pid may already belong to another process, so it must not be signalled again.
    if (exitStatus) return;
    if (grace.count() > 0) {
        kill(childPid, SIGTERM);
        if (waitForExit(grace)) return;
    }
    kill(childPid, SIGKILL);
    int status;
    waitpid(childPid, &status, 0);
    exitStatus = decodeStatus(status);
}

bool ChildProcess::pump(milliseconds timeout) {
    pollfd fds[2];
    int count = 0;
    for (int fd : {outFd, errFd})
        if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
    if (count == 0) return false;
    // A timeout or an interrupted poll still returns true: the pipes are open and the caller's
    // deadline decides.
    if (poll(fds, count, static_cast<int>(timeout.count())) <= 0) return true;
    for (int i = 0; i < count; ++i) {
        // Any event counts, not just POLLIN: a hang-up must reach read, whose 0 then closes the
        // pipe.
        if (fds[i].revents == 0) continue;
        char chunk[65536];
        ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
        if (n > 0) {
            (fds[i].fd == outFd ? outBuffer : errBuffer).append(chunk, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            close(fds[i].fd);
            (fds[i].fd == outFd ? outFd : errFd) = -1;
        }
    }
    return true;
}

std::optional<std::string> ChildProcess::readLine(milliseconds timeout) { return takeLine(outBuffer, outFd, timeout); }

std::optional<std::string> ChildProcess::readErrorLine(milliseconds timeout) {
    return takeLine(errBuffer, errFd, timeout);
}

std::optional<std::string> ChildProcess::takeLine(std::string& buffer, const int& fd, milliseconds timeout) {
    Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        size_t end = buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            return line;
        }
        // fd is a reference, so a pipe closed by pump is noticed here; an unfinished last line
        // stays in the buffer for restOfOutput() or errorText().
        if (fd < 0 || Clock::now() >= deadline) return std::nullopt;
        pump(remaining(deadline));
    }
}

std::optional<int> ChildProcess::waitForExit(milliseconds timeout) {
    Clock::time_point deadline = Clock::now() + timeout;
    while (!exitStatus) {
        int status;
        pid_t done = waitpid(childPid, &status, WNOHANG);
        if (done == childPid) {
            exitStatus = decodeStatus(status);
        } else if (Clock::now() >= deadline) {
            return std::nullopt;
        } else if (!pump(std::min(remaining(deadline), milliseconds(10)))) {
            std::this_thread::sleep_for(milliseconds(5));
        }
    }
    return exitStatus;
}

// Bounded, in case a descendant of the child keeps a pipe open.
void ChildProcess::drainToEnd() {
    Clock::time_point deadline = Clock::now() + milliseconds(5000);
    while (Clock::now() < deadline && pump(remaining(deadline))) {
    }
}

std::string ChildProcess::restOfOutput() {
    drainToEnd();
    // Hands the text over and leaves the buffer empty, so a second call returns nothing new, while
    // errorText() returns a copy and can be repeated.
    return std::exchange(outBuffer, std::string());
}

std::string ChildProcess::errorText() {
    drainToEnd();
    return errBuffer;
}
