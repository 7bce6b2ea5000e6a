#ifndef TUIO_DETAIL_NEARESTFREEIDS_H
#define TUIO_DETAIL_NEARESTFREEIDS_H

#include <cstdint>
#include <map>
#include <vector>

namespace TUIO {

// The small ids a client hands out to touches (and blobs): a new entity
// takes the id of the free one nearest to it, the earliest freed among
// equally near ones, or the next id above all others when none is free.
// An id freed below the highest one in use stays free for reuse; freeing
// the highest one lowers it to the highest still in use and forgets the
// free ids above that. Internal to the client; no locks of its own.
//
// A search that only a few new entities need walks the free ids in freeing
// order; many searches between two releases share a 2-d tree of the free
// ids, so that a burst of new touches costs about n log n, not n squared.
class NearestFreeIds {
public:
    // The id for an entity that appears at (x, y).
    int32_t take(float x, float y);
    // Frees the id of an entity that left at (x, y).
    void release(int32_t id, float x, float y);
    // Forgets every id.
    void clear();

private:
    struct Slot {
        bool inUse = false;
        bool free = false;
        float x = 0, y = 0;
        uint64_t order = 0;  // when it was freed; the key in freeOrder
    };
    // One free id in the tree, with the bounding box of its subtree.
    struct Node {
        int32_t id;
        float x, y;
        uint64_t order;
        float minX, maxX, minY, maxY;
        int32_t parent, left, right;  // places in tree, -1 for none
        bool splitsX;
        bool alive;
        std::size_t aliveCount;  // alive nodes in the subtree
        uint64_t minOrder;       // the earliest alive order in the subtree
    };

    int32_t nearestFree(float x, float y);
    int32_t scanFree(float x, float y) const;
    void buildTree();
    int32_t buildRange(std::size_t begin, std::size_t end, int32_t parent, bool splitsX);
    void search(int32_t place, float x, float y, float& bestDistance, uint64_t& bestOrder, int32_t& bestPlace) const;
    void forgetFree(int32_t id);
    void updateAncestors(int32_t place);

    std::vector<Slot> slots;                // by id, up to the highest id in use
    std::map<uint64_t, int32_t> freeOrder;  // freeing order -> free id
    std::size_t inUse = 0;
    int32_t maxId = -1;  // the highest id in use, -1 for none
    uint64_t nextOrder = 0;

    std::vector<Node> tree;              // empty while stale
    int32_t treeRoot = -1;
    std::vector<int32_t> treePlaceOfId;  // by id, -1 when not in tree
    std::size_t scansSinceRelease = 0;
};

}  // namespace TUIO

#endif
