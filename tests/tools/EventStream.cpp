/*
 * Checks a log by replaying it: add keeps a map of live sessions for objects and another for
 * cursors, and compares each event with them before changing them. An event that breaks a rule
 * goes to fault and leaves both maps as they were, so the replay continues from the last
 * consistent state. The history beside the maps is never erased, which lets cursorIdReused answer
 * after the touches are gone.
 */
#include "EventStream.h"

#include <algorithm>

void EventStream::fault(const LoggedEvent& e, const std::string& what) {
    // The cap leaves later faults uncounted, yet one fault is enough to make the list non-empty.
    if (problems.size() < 5)
        problems.push_back("event " + std::to_string(count) + " (" + e.verb + " " + e.type + " " +
                           std::to_string(e.id) + " session " + std::to_string(e.sessionId) + "): " + what);
}

void EventStream::add(const LoggedEvent& e) {
    ++count;
    bool isObject = e.type == "object";
    if (!isObject && e.type != "cursor") return fault(e, "unknown type");
    std::map<int32_t, int32_t>& alive = isObject ? objects : cursors;
    auto found = alive.find(e.sessionId);

    if (e.verb == "add") {
        // Ended sessions stay in this set, which objects and cursors share, so a session id cannot
        // return even after its del.
        if (!sessionsSeen.insert(e.sessionId).second) return fault(e, "session added before");
        if (!isObject) {
            for (const auto& [session, id] : cursors)
                if (id == e.id) return fault(e, "cursor id already taken by session " + std::to_string(session));
            sessionsOfCursorId[e.id].insert(e.sessionId);
            ++cursorSessionCount;
        } else {
            symbols.insert(e.id);
        }
        alive[e.sessionId] = e.id;
    } else if (e.verb == "set" || e.verb == "del") {
        if (found == alive.end()) return fault(e, "session not alive");
        if (found->second != e.id) return fault(e, "added with id " + std::to_string(found->second));
        if (e.verb == "del") alive.erase(found);
    } else {
        return fault(e, "unknown verb");
    }
    objectPeak = std::max(objectPeak, aliveObjects());
    cursorPeak = std::max(cursorPeak, aliveCursors());
}

bool EventStream::cursorIdReused() const {
    for (const auto& [id, sessions] : sessionsOfCursorId)
        if (sessions.size() > 1) return true;
    return false;
}
