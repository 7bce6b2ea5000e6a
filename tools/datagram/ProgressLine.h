#ifndef MAROVIN_TOOLS_DATAGRAM_PROGRESSLINE_H
#define MAROVIN_TOOLS_DATAGRAM_PROGRESSLINE_H

#include <chrono>
#include <ostream>
#include <string>

// A line of progress once a second: rewritten in place on a terminal, a
// plain line each time elsewhere (a log file, a pipe), so both read well.
class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    ProgressLine(std::ostream& out, bool inPlace);
    // In place when standard error is a terminal.
    static ProgressLine onStandardError();

    // When the next line is due; the first is one second after construction.
    Clock::time_point nextAt() const { return next; }
    bool due(Clock::time_point now) const { return now >= next; }
    void show(const std::string& text, Clock::time_point now);
    // A line that stays: the closing one, or a note between progress lines.
    void finish(const std::string& text);

private:
    void write(const std::string& text, bool stays);

    std::ostream& out;
    bool inPlace;
    Clock::time_point next;
};

#endif
