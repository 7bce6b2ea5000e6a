#ifndef MAROVIN_TESTS_TOOLS_EVENTSTREAM_H
#define MAROVIN_TESTS_TOOLS_EVENTSTREAM_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// One event of a log, whatever format it was printed in.
struct LoggedEvent {
    std::string verb;  // add, set or del
    std::string type;  // object or cursor
    int32_t sessionId;
    int32_t id;  // symbol id or cursor id
};

// Follows a log event by event and notes everything that a receiver of a
// well-behaved sender can never see: a session added twice or while alive,
// an event for a session that is not alive or under another id, two alive
// cursors with one cursor id.
class EventStream {
public:
    void add(const LoggedEvent& event);

    // Empty while the stream is consistent; otherwise the first faults.
    const std::vector<std::string>& faults() const { return problems; }

    int aliveObjects() const { return int(objects.size()); }
    int aliveCursors() const { return int(cursors.size()); }
    int mostObjectsAlive() const { return objectPeak; }
    int mostCursorsAlive() const { return cursorPeak; }
    const std::set<int32_t>& symbolIds() const { return symbols; }
    int cursorSessions() const { return cursorSessionCount; }
    // Whether some cursor id came back for a later touch.
    bool cursorIdReused() const;
    int events() const { return count; }

private:
    void fault(const LoggedEvent& event, const std::string& what);

    std::map<int32_t, int32_t> objects, cursors;  // alive: session id -> symbol or cursor id
    std::set<int32_t> sessionsSeen;
    std::set<int32_t> symbols;
    std::map<int32_t, std::set<int32_t>> sessionsOfCursorId;
    int objectPeak = 0, cursorPeak = 0, cursorSessionCount = 0, count = 0;
    std::vector<std::string> problems;
};

#endif
