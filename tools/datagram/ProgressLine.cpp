#include "tools/datagram/ProgressLine.h"

#include <unistd.h>

#include <iostream>

ProgressLine::ProgressLine(std::ostream& out, bool inPlace)
    : out(out), inPlace(inPlace), next(Clock::now() + std::chrono::seconds(1)) {}

ProgressLine ProgressLine::onStandardError() { return ProgressLine(std::cerr, isatty(STDERR_FILENO) == 1); }

void ProgressLine::show(const std::string& text, Clock::time_point now) {
    write(text, false);
    // From the schedule, not from now, so the lines keep a steady beat.
    next += std::chrono::seconds(1);
    if (next <= now) next = now + std::chrono::seconds(1);
}

void ProgressLine::finish(const std::string& text) { write(text, true); }

void ProgressLine::write(const std::string& text, bool stays) {
    if (inPlace)
        // Back to the start of the line, the text, and the rest of the line cleared.
        out << '\r' << text << "\033[K" << (stays ? "\n" : "");
    else
        out << text << '\n';
    out.flush();
}
