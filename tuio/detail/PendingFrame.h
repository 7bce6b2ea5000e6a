#ifndef TUIO_DETAIL_PENDINGFRAME_H
#define TUIO_DETAIL_PENDINGFRAME_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "RecentPeak.h"

namespace TUIO {

// The "set" entries of one profile's frame while it is received, by value
// and in arrival order, until the frame's "fseq" commits or drops them.
// Internal to the client; the receive loop's thread alone uses it.
//
// Bounded: no valid frame reaches maxEntries (a datagram of 65 507 bytes
// holds about 1 200 "set" messages), so beyond it a profile's further
// entries are refused; the owner says whether there is room, since the
// bound covers every source's frame of a profile together. Storage that a
// burst grew far beyond what recent frames needed is given back when the
// frame is cleared.
template <class Entry>
class PendingFrame {
public:
    static constexpr std::size_t maxEntries = 65536;

    // An added entry, for a session id not tracked; a second one for the
    // same id replaces the first one's values in its place. False when a
    // new entry is needed and there is no room: the entry is dropped.
    bool add(const Entry& entry, bool room) {
        auto place = addedPlaces.find(entry.sessionId);
        if (place != addedPlaces.end()) {
            entries[place->second] = entry;
            return true;
        }
        if (!room) return false;
        addedPlaces.emplace(entry.sessionId, entries.size());
        entries.push_back(entry);
        return true;
    }

    // An update entry for a tracked session id. False when there is no room.
    bool update(const Entry& entry, bool room) {
        if (!room) return false;
        entries.push_back(entry);
        return true;
    }

    bool empty() const { return entries.empty(); }
    std::size_t size() const { return entries.size(); }
    const std::vector<Entry>& all() const { return entries; }
    bool hasAdded() const { return !addedPlaces.empty(); }

    // Forgets the update entries, keeping the added ones in their order.
    void dropUpdates() {
        std::size_t kept = 0;
        addedPlaces.clear();
        for (const Entry& entry : entries) {
            if (!entry.added) continue;
            addedPlaces[entry.sessionId] = kept;
            entries[kept++] = entry;
        }
        entries.resize(kept);
    }

    // True once per frame: for the one line that says the frame overflowed.
    bool firstOverflow() {
        if (overflowReported) return false;
        overflowReported = true;
        return true;
    }

    // Empties the frame for the next one. Storage stays for frames like the
    // recent ones; what is far beyond them is given back.
    void clear() {
        std::size_t peak = recentPeak.note(entries.size());
        entries.clear();
        if (!addedPlaces.empty()) addedPlaces.clear();
        overflowReported = false;
        if (RecentPeak::oversized(entries.capacity(), peak)) {
            std::vector<Entry>().swap(entries);
            entries.reserve(peak);
        }
        if (RecentPeak::oversized(addedPlaces.bucket_count(), peak))
            std::unordered_map<int32_t, std::size_t>().swap(addedPlaces);
    }

private:
    std::vector<Entry> entries;
    std::unordered_map<int32_t, std::size_t> addedPlaces;  // session id -> its added entry's place
    bool overflowReported = false;
    RecentPeak recentPeak;
};

}  // namespace TUIO

#endif
