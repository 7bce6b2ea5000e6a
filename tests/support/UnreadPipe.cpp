/*
 * Keeps a pipe open at both ends and fills and drains it through non-blocking descriptors, so that
 * neither call waits while the end given to a program stays blocking.
 */
#include "support/UnreadPipe.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

UnreadPipe::UnreadPipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    readFd = ends[0];
    writeFd = ends[1];
    fcntl(writeFd, F_SETPIPE_SZ, 4096);
    fcntl(readFd, F_SETFL, fcntl(readFd, F_GETFL) | O_NONBLOCK);
    // Opening the pipe through /proc makes a new file description with flags of its own; a dup
    // would share O_NONBLOCK with writeFd.
    std::string path = "/proc/self/fd/" + std::to_string(writeFd);
    fillFd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fillFd < 0) throw std::runtime_error("no description of the pipe's own to fill it through");
}

UnreadPipe::~UnreadPipe() {
    for (int fd : {readFd, writeFd, fillFd}) close(fd);
}

// Whole pages first, then single bytes into what a partly filled page has left.
void UnreadPipe::fill(char filler) {
    const std::string page(4096, filler);
    // A page is written whole or refused with EAGAIN, since 4096 bytes are PIPE_BUF on Linux.
    while (write(fillFd, page.data(), page.size()) > 0) {
    }
    while (write(fillFd, &filler, 1) > 0) {
    }
    if (errno != EAGAIN) throw std::runtime_error("cannot fill the pipe");
}

std::string UnreadPipe::drain() {
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = read(readFd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
    return text;
}

bool UnreadPipe::writeEndBlocking() const { return (fcntl(writeFd, F_GETFL) & O_NONBLOCK) == 0; }

int UnreadPipe::held() const {
    int bytes = 0;
    ioctl(readFd, FIONREAD, &bytes);
    return bytes;
}
