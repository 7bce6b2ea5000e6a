/*
 * Blocks SIGUSR1 and reads it through a non-blocking signalfd, so that a poll loop sees it as
 * readable input and no handler runs.
 */
#include "tools/relay/ReportSignal.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

ReportSignal::ReportSignal() {
    sigset_t report;
    sigemptyset(&report);
    sigaddset(&report, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &report, nullptr);
    fd = signalfd(-1, &report, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0) throw std::runtime_error(std::string("cannot watch for SIGUSR1: ") + std::strerror(errno));
}

ReportSignal::~ReportSignal() { close(fd); }

// Reads until nothing is left, so several queued requests give one report; SFD_NONBLOCK makes the
// last read fail instead of wait.
bool ReportSignal::take() {
    signalfd_siginfo info;
    bool asked = false;
    while (read(fd, &info, sizeof info) == ssize_t(sizeof info)) asked = true;
    return asked;
}
