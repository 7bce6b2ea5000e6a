/*
 * Replays logged add, set and del events against one ledger per type and turns broken rules into
 * messages instead of exceptions. add() counts the event, looks up its session under the source it
 * came from, and leaves through fault() before the set of alive sessions changes if a rule is
 * broken. The queries look ledgers up with find, so a type that never appeared answers 0 or false
 * without gaining an entry.
 */
#include "support/EventStream.h"

#include <algorithm>

void EventStream::fault(const LoggedEvent& e, const std::string& what) {
    // Later faults are dropped once five are kept. count already includes the current event, so
    // the numbers in messages start at 1.
    if (problems.size() < 5)
        problems.push_back("event " + std::to_string(count) + " (" + e.verb + " " + e.type + " " +
                           std::to_string(e.id) + " session " + std::to_string(e.sessionId) +
                           (e.source.empty() ? "" : " of " + e.source) + "): " + what);
}

void EventStream::add(const LoggedEvent& e) {
    ++count;
    if (e.type != "object" && e.type != "cursor" && e.type != "blob") return fault(e, "unknown type");
    Kind& kind = kinds[e.type];
    Key key{e.source, e.sessionId};
    auto found = kind.alive.find(key);

    if (e.verb == "add") {
        // seen keeps its keys after a del, so a session number that comes back is reported even
        // when it is no longer alive.
        if (!kind.seen.insert(key).second) return fault(e, "session added before");
        if (e.type == "object") {
            symbols.insert(e.id);
        } else {
            // Objects skip this test: two alive ones may share a symbol id. Here only alive
            // sessions count, so once session 4 with id 0 is deleted, session 9 may take id 0.
            for (const auto& [other, id] : kind.alive)
                if (other.first == e.source && id == e.id)
                    return fault(e, "id already taken by session " + std::to_string(other.second));
            kind.sessionsOfId[{e.source, e.id}].insert(e.sessionId);
        }
        ++kind.sessions;
        kind.alive[key] = e.id;
    } else if (e.verb == "set" || e.verb == "del") {
        if (found == kind.alive.end()) return fault(e, "session not alive");
        if (found->second != e.id) return fault(e, "added with id " + std::to_string(found->second));
        if (e.verb == "del") {
            kind.alive.erase(found);
            ++removalCount;
        }
    } else {
        return fault(e, "unknown verb");
    }
    kind.peak = std::max(kind.peak, int(kind.alive.size()));
}

int EventStream::alive(const std::string& type) const {
    auto kind = kinds.find(type);
    return kind == kinds.end() ? 0 : int(kind->second.alive.size());
}

int EventStream::alive(const std::string& type, const std::string& source) const {
    auto kind = kinds.find(type);
    if (kind == kinds.end()) return 0;
    return int(std::count_if(kind->second.alive.begin(), kind->second.alive.end(),
                             [&](const auto& entry) { return entry.first.first == source; }));
}

int EventStream::most(const std::string& type) const {
    auto kind = kinds.find(type);
    return kind == kinds.end() ? 0 : kind->second.peak;
}

int EventStream::sessionsOf(const std::string& type) const {
    auto kind = kinds.find(type);
    return kind == kinds.end() ? 0 : kind->second.sessions;
}

bool EventStream::cursorIdReused() const {
    auto kind = kinds.find("cursor");
    if (kind == kinds.end()) return false;
    for (const auto& [id, sessions] : kind->second.sessionsOfId)
        if (sessions.size() > 1) return true;
    return false;
}
