/*
 * Keeps one silence flag per tracker, which newlySilent sets and heard clears, so that each spell
 * of silence is reported once.
 */
#include "tools/merge/SilenceWatch.h"

bool SilenceWatch::heard(const SourceKey& source, Clock::time_point now) {
    // A tracker's first message creates its entry with silent false, so it does not count as
    // coming back.
    Hearing& hearing = sources[source];
    bool back = hearing.silent;
    hearing.last = now;
    hearing.silent = false;
    return back;
}

std::vector<SourceKey> SilenceWatch::newlySilent(Clock::time_point now) {
    std::vector<SourceKey> silent;
    for (auto& [source, hearing] : sources) {
        if (hearing.silent || now - hearing.last <= timeout) continue;
        hearing.silent = true;
        silent.push_back(source);
    }
    return silent;
}
