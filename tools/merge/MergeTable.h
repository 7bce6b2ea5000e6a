#ifndef MAROVIN_TOOLS_MERGE_MERGETABLE_H
#define MAROVIN_TOOLS_MERGE_MERGETABLE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "tuio/TuioContainer.h"
#include "tuio/TuioProfiles.h"

// One tracker as the merge sees it: the input (its place among the --in
// options) and the source id that input's client gave it.
struct SourceKey {
    int input = 0;
    int32_t source = 0;

    bool operator<(const SourceKey& other) const {
        return std::tie(input, source) < std::tie(other.input, other.source);
    }
    bool operator==(const SourceKey& other) const { return input == other.input && source == other.source; }
};

// The place in TuioProfiles of the profile whose entities are of that type.
template <class Entity>
constexpr std::size_t profileOf = TUIO::TuioProfiles::indexOf<TUIO::TuioProfiles::ForEntity<Entity>>;

// An input entity: its tracker, its profile (its place in TuioProfiles) and
// the session id it came with.
struct EntityKey {
    SourceKey source;
    std::size_t profile = 0;
    int32_t session = 0;

    bool operator<(const EntityKey& other) const {
        return std::tie(source, profile, session) < std::tie(other.source, other.profile, other.session);
    }
};

// The output entity standing for each input entity, owned here. The output
// entities carry session ids of their own, so that equal ids from two
// trackers stay two entities at the output.
class SessionTable {
public:
    // Null when the input entity has no output entity.
    template <class Entity>
    Entity* find(const EntityKey& key) const {
        auto found = entries.find(key);
        return found == entries.end() ? nullptr : static_cast<Entity*>(found->second.get());
    }
    // Replaces nothing: false when the key already has an output entity.
    bool insert(const EntityKey& key, std::unique_ptr<TUIO::TuioContainer> output);
    // Hands the output entity over; null when there is none.
    std::unique_ptr<TUIO::TuioContainer> take(const EntityKey& key);
    // Hands over every output entity of one tracker, in key order.
    std::vector<std::pair<EntityKey, std::unique_ptr<TUIO::TuioContainer>>> takeSource(const SourceKey& source);
    std::size_t size() const { return entries.size(); }

private:
    std::map<EntityKey, std::unique_ptr<TUIO::TuioContainer>> entries;
};

// Small ids handed out once across the whole output (cursor ids, blob ids):
// the lowest free one, so that ids stay small as entities come and go.
class IdPool {
public:
    int32_t acquire();
    void release(int32_t id);

private:
    std::set<int32_t> freed;  // below next, not in use
    int32_t next = 0;         // every id from here up is free
};

#endif
