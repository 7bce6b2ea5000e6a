#include "NearestFreeIds.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tuio/TuioPoint.h"

namespace TUIO {

namespace {

// Below this many free ids, or for the first few searches after a release,
// walking the free ids costs less than building the tree.
constexpr std::size_t smallFreeCount = 32;
constexpr std::size_t scansBeforeTree = 16;
constexpr uint64_t noOrder = std::numeric_limits<uint64_t>::max();

// The distance exactly as a tracked entity measures it, so that the tree
// and the walk agree on every tie.
float distance(float fromX, float fromY, float x, float y) { return TuioPoint(TuioTime(), fromX, fromY).getDistance(x, y); }

}  // namespace

int32_t NearestFreeIds::take(float x, float y) {
    int32_t id;
    if (static_cast<int64_t>(inUse) <= maxId && !freeOrder.empty()) {
        id = nearestFree(x, y);
        forgetFree(id);
    } else {
        id = static_cast<int32_t>(inUse);
        maxId = id;
        if (slots.size() <= static_cast<std::size_t>(id)) slots.resize(static_cast<std::size_t>(id) + 1);
    }
    slots[static_cast<std::size_t>(id)].inUse = true;
    ++inUse;
    return id;
}

void NearestFreeIds::release(int32_t id, float x, float y) {
    if (id < 0 || static_cast<std::size_t>(id) >= slots.size() || !slots[static_cast<std::size_t>(id)].inUse) return;
    Slot& slot = slots[static_cast<std::size_t>(id)];
    slot.inUse = false;
    --inUse;
    tree.clear();
    scansSinceRelease = 0;
    if (id < maxId) {
        slot.free = true;
        slot.x = x;
        slot.y = y;
        slot.order = nextOrder++;
        freeOrder.emplace(slot.order, id);
        return;
    }
    // Each id is passed over here once after it was last freed or taken.
    maxId = -1;
    for (int32_t below = id - 1; below >= 0; --below) {
        if (slots[static_cast<std::size_t>(below)].inUse) {
            maxId = below;
            break;
        }
        forgetFree(below);
    }
    slots.resize(static_cast<std::size_t>(maxId + 1));
}

void NearestFreeIds::clear() {
    slots.clear();
    freeOrder.clear();
    inUse = 0;
    maxId = -1;
    tree.clear();
    treePlaceOfId.clear();
    scansSinceRelease = 0;
}

// As a walk in freeing order that moves on only to a strictly nearer id
// would choose. Where the entity's position is not finite every distance is
// NaN or infinite, and where the earliest freed id's distance is NaN nothing
// is nearer: the walk would keep the earliest freed id in both cases.
int32_t NearestFreeIds::nearestFree(float x, float y) {
    int32_t earliest = freeOrder.begin()->second;
    const Slot& first = slots[static_cast<std::size_t>(earliest)];
    if (!std::isfinite(x) || !std::isfinite(y) || std::isnan(distance(first.x, first.y, x, y))) return earliest;
    if (tree.empty() && (freeOrder.size() <= smallFreeCount || scansSinceRelease < scansBeforeTree)) {
        ++scansSinceRelease;
        return scanFree(x, y);
    }
    if (tree.empty()) buildTree();
    float bestDistance = std::numeric_limits<float>::infinity();
    uint64_t bestOrder = noOrder;
    int32_t bestPlace = -1;
    search(treeRoot, x, y, bestDistance, bestOrder, bestPlace);
    return tree[static_cast<std::size_t>(bestPlace)].id;
}

int32_t NearestFreeIds::scanFree(float x, float y) const {
    auto nearest = freeOrder.begin();
    float nearestDistance = distance(slots[nearest->second].x, slots[nearest->second].y, x, y);
    for (auto free = std::next(nearest); free != freeOrder.end(); ++free) {
        float d = distance(slots[free->second].x, slots[free->second].y, x, y);
        if (d < nearestDistance) {
            nearest = free;
            nearestDistance = d;
        }
    }
    return nearest->second;
}

// Free ids whose position has a NaN are left out: their distance to a
// finite position is NaN, so they are only ever chosen as the earliest.
void NearestFreeIds::buildTree() {
    tree.clear();
    for (const auto& free : freeOrder) {
        const Slot& slot = slots[static_cast<std::size_t>(free.second)];
        if (std::isnan(slot.x) || std::isnan(slot.y)) continue;
        tree.push_back({free.second, slot.x, slot.y, slot.order, 0, 0, 0, 0, -1, -1, -1, true, true, 1, slot.order});
    }
    treePlaceOfId.assign(slots.size(), -1);
    treeRoot = buildRange(0, tree.size(), -1, true);
    for (std::size_t place = 0; place < tree.size(); ++place) treePlaceOfId[static_cast<std::size_t>(tree[place].id)] = static_cast<int32_t>(place);
}

// The subtree of tree[begin, end) has its root in the middle; returns its place.
int32_t NearestFreeIds::buildRange(std::size_t begin, std::size_t end, int32_t parent, bool splitsX) {
    if (begin >= end) return -1;
    std::size_t middle = begin + (end - begin) / 2;
    auto first = tree.begin() + static_cast<std::ptrdiff_t>(begin);
    auto last = tree.begin() + static_cast<std::ptrdiff_t>(end);
    std::nth_element(first, tree.begin() + static_cast<std::ptrdiff_t>(middle), last,
                     [splitsX](const Node& a, const Node& b) { return splitsX ? a.x < b.x : a.y < b.y; });
    auto byX = std::minmax_element(first, last, [](const Node& a, const Node& b) { return a.x < b.x; });
    auto byY = std::minmax_element(first, last, [](const Node& a, const Node& b) { return a.y < b.y; });
    Node& node = tree[middle];
    node.minX = byX.first->x;
    node.maxX = byX.second->x;
    node.minY = byY.first->y;
    node.maxY = byY.second->y;
    node.parent = parent;
    node.splitsX = splitsX;
    auto place = static_cast<int32_t>(middle);
    int32_t left = buildRange(begin, middle, place, !splitsX);
    int32_t right = buildRange(middle + 1, end, place, !splitsX);
    tree[middle].left = left;
    tree[middle].right = right;
    Node& built = tree[middle];
    built.aliveCount = 1;
    built.minOrder = built.order;
    for (int32_t child : {left, right}) {
        if (child < 0) continue;
        built.aliveCount += tree[static_cast<std::size_t>(child)].aliveCount;
        built.minOrder = std::min(built.minOrder, tree[static_cast<std::size_t>(child)].minOrder);
    }
    return place;
}

// The distance to the nearest point of a subtree's box is computed as the
// distance to a point is, and rounding keeps it at most the distance to any
// point in the box: a subtree is skipped only when it cannot hold an id
// nearer than the best, or as near and freed earlier.
void NearestFreeIds::search(int32_t place, float x, float y, float& bestDistance, uint64_t& bestOrder,
                            int32_t& bestPlace) const {
    if (place < 0) return;
    const Node& node = tree[static_cast<std::size_t>(place)];
    if (node.aliveCount == 0) return;
    float bound = distance(std::clamp(x, node.minX, node.maxX), std::clamp(y, node.minY, node.maxY), x, y);
    if (bound > bestDistance || (bound == bestDistance && node.minOrder > bestOrder)) return;
    if (node.alive) {
        float d = distance(node.x, node.y, x, y);
        if (d < bestDistance || (d == bestDistance && node.order < bestOrder)) {
            bestDistance = d;
            bestOrder = node.order;
            bestPlace = place;
        }
    }
    bool nearSideFirst = node.splitsX ? x < node.x : y < node.y;
    search(nearSideFirst ? node.left : node.right, x, y, bestDistance, bestOrder, bestPlace);
    search(nearSideFirst ? node.right : node.left, x, y, bestDistance, bestOrder, bestPlace);
}

void NearestFreeIds::forgetFree(int32_t id) {
    Slot& slot = slots[static_cast<std::size_t>(id)];
    if (!slot.free) return;
    slot.free = false;
    freeOrder.erase(slot.order);
    if (tree.empty() || static_cast<std::size_t>(id) >= treePlaceOfId.size()) return;
    int32_t place = treePlaceOfId[static_cast<std::size_t>(id)];
    if (place < 0) return;
    tree[static_cast<std::size_t>(place)].alive = false;
    updateAncestors(place);
}

void NearestFreeIds::updateAncestors(int32_t place) {
    for (; place >= 0; place = tree[static_cast<std::size_t>(place)].parent) {
        Node& node = tree[static_cast<std::size_t>(place)];
        node.aliveCount = node.alive ? 1 : 0;
        node.minOrder = node.alive ? node.order : noOrder;
        for (int32_t child : {node.left, node.right}) {
            if (child < 0) continue;
            node.aliveCount += tree[static_cast<std::size_t>(child)].aliveCount;
            node.minOrder = std::min(node.minOrder, tree[static_cast<std::size_t>(child)].minOrder);
        }
    }
}

}  // namespace TUIO
