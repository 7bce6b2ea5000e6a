#ifndef MAROVIN_TESTS_SUPPORT_EVENTSTREAM_H
#define MAROVIN_TESTS_SUPPORT_EVENTSTREAM_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// One event of a log, whatever format it was printed in.
struct LoggedEvent {
    std::string verb;  // add, set or del
    std::string type;  // object, cursor or blob
    int32_t sessionId;
    int32_t id;          // symbol id, cursor id or blob id
    std::string source;  // as the JSON lines name it; empty for the default source
};

// Follows a log event by event and notes everything that a receiver of
// well-behaved senders can never see: a session added twice or while alive,
// an event for a session that is not alive or under another id, two alive
// cursors (or blobs) of one source with one id. Sessions of different
// sources are different entities, whatever their numbers.
class EventStream {
public:
    void add(const LoggedEvent& event);

    // Empty while the stream is consistent; otherwise the first faults.
    const std::vector<std::string>& faults() const { return problems; }

    int aliveObjects() const { return alive("object"); }
    int aliveCursors() const { return alive("cursor"); }
    int aliveBlobs() const { return alive("blob"); }
    // Of one type and source.
    int alive(const std::string& type, const std::string& source) const;
    int mostObjectsAlive() const { return most("object"); }
    int mostCursorsAlive() const { return most("cursor"); }
    int mostBlobsAlive() const { return most("blob"); }
    const std::set<int32_t>& symbolIds() const { return symbols; }
    int cursorSessions() const { return sessionsOf("cursor"); }
    int blobSessions() const { return sessionsOf("blob"); }
    int removals() const { return removalCount; }
    // Whether some cursor id came back for a later touch.
    bool cursorIdReused() const;
    int events() const { return count; }

private:
    using Key = std::pair<std::string, int32_t>;  // source, session id

    struct Kind {
        std::map<Key, int32_t> alive;  // -> symbol, cursor or blob id
        std::set<Key> seen;
        int peak = 0;
        int sessions = 0;
        std::map<std::pair<std::string, int32_t>, std::set<int32_t>> sessionsOfId;  // (source, id) -> sessions
    };

    int alive(const std::string& type) const;
    int most(const std::string& type) const;
    int sessionsOf(const std::string& type) const;
    void fault(const LoggedEvent& event, const std::string& what);

    std::map<std::string, Kind> kinds;
    std::set<int32_t> symbols;
    int count = 0, removalCount = 0;
    std::vector<std::string> problems;
};

#endif
