/*
 * Holds the output entities in a map sorted by tracker first, so one tracker's entries form one
 * contiguous range, and recycles small ids; nothing here locks, so callers serialise access.
 */
#include "tools/merge/MergeTable.h"

bool SessionTable::insert(const EntityKey& key, std::unique_ptr<TUIO::TuioContainer> output) {
    // On a duplicate key the entity passed in is destroyed by the time this returns.
    return entries.emplace(key, std::move(output)).second;
}

std::unique_ptr<TUIO::TuioContainer> SessionTable::take(const EntityKey& key) {
    auto found = entries.find(key);
    if (found == entries.end()) return nullptr;
    std::unique_ptr<TUIO::TuioContainer> output = std::move(found->second);
    entries.erase(found);
    return output;
}

std::vector<std::pair<EntityKey, std::unique_ptr<TUIO::TuioContainer>>> SessionTable::takeSource(
    const SourceKey& source) {
    std::vector<std::pair<EntityKey, std::unique_ptr<TUIO::TuioContainer>>> taken;
    // Profile 0 with INT32_MIN sorts before any other key of this source, negative sessions
    // included.
    auto first = entries.lower_bound(EntityKey{source, 0, INT32_MIN});
    auto it = first;
    for (; it != entries.end() && it->first.source == source; ++it)
        taken.emplace_back(it->first, std::move(it->second));
    entries.erase(first, it);
    return taken;
}

int32_t IdPool::acquire() {
    if (freed.empty()) return next++;
    int32_t id = *freed.begin();
    freed.erase(freed.begin());
    return id;
}

void IdPool::release(int32_t id) {
    if (id < 0 || id >= next) return;
    // With next at 3 and 1 already freed, releasing 2 drops both and leaves next at 1.
    freed.insert(id);
    // Ids at the top return to the unused range, so the set stays small.
    while (next > 0 && freed.count(next - 1) > 0) freed.erase(--next);
}
