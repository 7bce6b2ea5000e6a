#ifndef MAROVIN_TESTS_SUPPORT_UNREADPIPE_H
#define MAROVIN_TESTS_SUPPORT_UNREADPIPE_H

#include <string>

// A pipe of one page whose reading end is held here and read only when
// asked: the standard output of a program whose reader has stalled. The
// writing end is blocking, as a shell's pipe is; filling goes through a
// non-blocking description of the test's own.
class UnreadPipe {
public:
    // Throws std::runtime_error when the system gives no such pipe.
    UnreadPipe();
    ~UnreadPipe();
    UnreadPipe(const UnreadPipe&) = delete;
    UnreadPipe& operator=(const UnreadPipe&) = delete;

    // The end to write to (close-on-exec: hand it to a child as its standard output).
    int writeEnd() const { return writeFd; }
    // Fills the pipe with filler to the last byte it takes.
    void fill(char filler = '#');
    // How many bytes the pipe holds now.
    int held() const;
    // Everything in the pipe now, read without waiting.
    std::string drain();
    // Whether the writing end keeps the flags it was made with (blocking).
    bool writeEndBlocking() const;

private:
    int readFd = -1, writeFd = -1, fillFd = -1;
};

#endif
