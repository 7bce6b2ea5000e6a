#ifndef MAROVIN_TOOLS_SIM_SIMSCENE_H
#define MAROVIN_TOOLS_SIM_SIMSCENE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "tools/sim/SimCommand.h"

// What the simulator's clients want on the surface, as their commands left
// it: objects by symbol id and blobs by blob id, shared by every connection
// and kept until removed, and touches by connection and the client's touch
// id. The network thread applies commands; the frame loop takes what
// changed since its last frame. An eventfd becomes readable whenever
// something is waiting to be taken.
class SimScene {
public:
    static constexpr std::size_t maxObjects = 64;
    static constexpr std::size_t maxBlobs = 64;
    static constexpr std::size_t maxTouches = 64;

    // Cursors first, then objects, then blobs: the order of the sender's bundles.
    enum class Kind { Cursor, Object, Blob };
    struct Key {
        Kind kind;
        uint64_t connection;  // a touch's; 0 for objects and blobs
        int64_t id;           // symbol id, the client's touch id or blob id
        bool operator<(const Key& other) const {
            return std::tie(kind, connection, id) < std::tie(other.kind, other.connection, other.id);
        }
    };
    // Normalised positions and sizes, angles in radians.
    struct Placement {
        float x = 0, y = 0, angle = 0, width = 0, height = 0;
    };
    // An entity as the latest commands left it. serial tells one life of a
    // key from the next: an entity removed and added again between two
    // frames is a new one on the wire.
    struct Change {
        Key key;
        Placement at;
        uint64_t serial = 0;
        bool removed = false;
    };

    SimScene();
    ~SimScene();
    SimScene(const SimScene&) = delete;
    SimScene& operator=(const SimScene&) = delete;

    // Applies a command of the connection (1 or more). A command about an
    // entity that is not there does nothing; one that would pass a bound
    // throws CommandError and changes nothing.
    void apply(uint64_t connection, const SimCommand& command);
    // Lifts every touch of the connection: it has gone.
    void liftTouchesOf(uint64_t connection);

    // Everything changed since the last call, in key order; entities
    // removed meanwhile are forgotten here.
    std::vector<Change> takeChanges();
    // Readable while changes wait to be taken.
    int changeDescriptor() const { return changeFd; }

private:
    struct Entry {
        Placement at;
        uint64_t serial = 0;
        bool dirty = false;
        bool removed = false;
    };

    void place(const Key& key, const Placement& at);
    void change(const Key& key, const SimCommand& command);
    void remove(const Key& key);
    void countFits(Kind kind, std::size_t bound, const char* what) const;
    void noteChange(Entry& entry);

    int changeFd;
    std::mutex mutex;              // guards everything below
    std::map<Key, Entry> entries;  // with those removed since the last frame
    uint64_t nextSerial = 1;
    bool signalled = false;  // whether changeFd is readable
};

#endif
