#ifndef MAROVIN_TESTS_SUPPORT_CHILDPROCESS_H
#define MAROVIN_TESTS_SUPPORT_CHILDPROCESS_H

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// A program started by a test, with its standard output and standard error
// read through pipes. Both pipes are drained whenever either is read, so a
// chatty child never blocks on a full pipe. A child still running when the
// object goes is killed and reaped.
class ChildProcess {
public:
    enum class ErrorOutput { Captured, Discarded };

    struct Result {
        int status;  // exit status, or 128 + signal number
        std::string out, err;
    };

    // argv[0] is a path or a name looked up in PATH. Each "NAME=value" of
    // environment replaces or adds that variable; "NAME" alone removes it.
    // A standardOutput of 0 or more is the descriptor the child writes its
    // standard output to instead of a pipe read here (borrowed; the child
    // gets its own copy). Throws std::runtime_error when the program cannot
    // be started.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 ErrorOutput errorOutput = ErrorOutput::Captured, int standardOutput = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Runs a program to its end; throws std::runtime_error when it outlasts the timeout.
    static Result run(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                      std::chrono::milliseconds timeout);

    // The next line of standard output without its newline; nothing when no
    // whole line came within the timeout or the output has ended.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // The same for standard error, when it is captured; errorText() then
    // holds only what no readErrorLine took.
    std::optional<std::string> readErrorLine(std::chrono::milliseconds timeout);
    // The exit status (128 + signal number after a signal), or nothing on timeout.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    // Standard output not yet taken by readLine, and all of standard error,
    // each read to its end. Call after the child has exited.
    std::string restOfOutput();
    std::string errorText();

    // Asks a running child to end (SIGTERM) and kills it after the grace time.
    void stop(std::chrono::milliseconds grace);

    pid_t pid() const { return childPid; }

private:
    // Reads whatever is available within the timeout; false when no pipe is open.
    bool pump(std::chrono::milliseconds timeout);
    void drainToEnd();
    // The next whole line of a buffer that pump fills from the descriptor fd
    // (which pump sets to -1 once that pipe ends).
    std::optional<std::string> takeLine(std::string& buffer, const int& fd, std::chrono::milliseconds timeout);

    pid_t childPid = -1;
    std::optional<int> exitStatus;
    int outFd = -1, errFd = -1;
    std::string outBuffer, errBuffer;
};

#endif
