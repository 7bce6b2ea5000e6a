/*
 * Mirrors the scene's entities into a TUIO server and repeats each event to a listener. sendFrame
 * holds the registry lock from initFrame to commitFrame and runs sendKind once per kind: first the
 * entities left over from the previous frame, then the new changes, then stopStill. The map of
 * wired entities decides whether a change becomes an add, an update or a removal, and the serial
 * shows when a key has started a new life. Both server and listener must outlive the sender, whose
 * destructor still uses the server.
 */
#include "tools/sim/SimSender.h"

#include "tuio/TuioBlob.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioListener.h"
#include "tuio/TuioObject.h"
#include "tuio/TuioServer.h"

using Kind = SimScene::Kind;

namespace {

// Width and height are full axes, so the area is pi / 4 times their product: 0.2 by 0.1 gives
// about 0.0157.
const float quarterPi = 0.785398163f;

const char* profileOf(Kind kind) {
    switch (kind) {
        case Kind::Cursor: return "2Dcur";
        case Kind::Blob: return "2Dblb";
        case Kind::Object: break;
    }
    return "2Dobj";
}

// An ellipse's area for the blob's width and height.
float ellipseArea(const SimScene::Placement& at) { return quarterPi * at.width * at.height; }

// Holds the sender's registry, which its periodic thread reads, while the
// entities change.
class RegistryLock {
public:
    explicit RegistryLock(TUIO::TuioServer& server) : server(server) { server.lockRegistry(); }
    ~RegistryLock() { server.unlockRegistry(); }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;

private:
    TUIO::TuioServer& server;
};

}  // namespace

SimSender::SimSender(TUIO::TuioServer& server, TUIO::TuioListener& listener, long stillMilliseconds)
    : server(server), listener(listener), stillMilliseconds(stillMilliseconds) {}

// The sender announces empty profiles when it goes; the cursors and objects
// still registered are left to their creator.
SimSender::~SimSender() {
    // Blobs belong to the map, so the server has to let go of them before the map is destroyed.
    // The listener is not told of these removals.
    RegistryLock lock(server);
    for (auto& [key, entity] : wired) {
        if (entity.object) server.removeTuioObject(entity.object);
        if (entity.cursor) server.removeTuioCursor(entity.cursor);
        if (entity.blob) server.removeExternalTuioBlob(entity.blob.get());
    }
}

void SimSender::sendFrame(TUIO::TuioTime time, const std::vector<SimScene::Change>& changes) {
    RegistryLock lock(server);
    // Stored before any step runs, because add, update, remove and stopStill all stamp or compare
    // with it.
    frameTime = time;
    server.initFrame(time);
    std::vector<SimScene::Key> leavingNow;
    // Swapping empties the member first, so keys that add puts there during this frame wait for
    // the next one instead of leaving at once.
    leavingNow.swap(leaving);
    for (Kind kind : {Kind::Cursor, Kind::Object, Kind::Blob}) {
        if (sendKind(kind, changes, leavingNow) > 0) listener.refreshFrame(time, profileOf(kind), 0);
    }
    server.commitFrame();
}

int SimSender::sendKind(Kind kind, const std::vector<SimScene::Change>& changes,
                        std::vector<SimScene::Key>& leavingNow) {
    int events = 0;
    // Leftovers go before the changes: if such a key has been added again meanwhile, its old
    // entity must be gone before the new one takes its place.
    for (const SimScene::Key& key : leavingNow) {
        if (key.kind != kind || !wired.count(key)) continue;
        remove(key);
        ++events;
    }
    for (const SimScene::Change& change : changes) {
        if (change.key.kind != kind) continue;
        auto found = wired.find(change.key);
        // The key was removed and added again since the last frame. The old entity goes out as a
        // removal, then the code below adds the new one, which counts as two events.
        if (found != wired.end() && found->second.serial != change.serial) {
            remove(change.key);
            ++events;
            found = wired.end();
        }
        if (found == wired.end()) {
            add(change);
            // A touch put down and lifted between two frames arrives here as already removed. It
            // is added now and its key kept, so the receiver sees it for one frame.
            if (change.removed) leaving.push_back(change.key);
        } else if (change.removed) {
            remove(change.key);
        } else {
            update(found->second, change.at);
        }
        ++events;
    }
    return events + stopStill(kind);
}

void SimSender::add(const SimScene::Change& change) {
    const SimScene::Placement& at = change.at;
    // The key must not be wired yet. Exactly one of the three pointers is set below, and the other
    // methods tell the kind by which one it is.
    Wired& entity = wired[change.key];
    entity.serial = change.serial;
    entity.changed = frameTime;
    switch (change.key.kind) {
        case Kind::Object:
            entity.object = server.addTuioObject(int(change.key.id), at.x, at.y, at.angle);
            return listener.addTuioObject(entity.object);
        case Kind::Cursor:
            // The touch id serves only as part of the map key; the cursor is registered without
            // it.
            entity.cursor = server.addTuioCursor(at.x, at.y);
            return listener.addTuioCursor(entity.cursor);
        case Kind::Blob:
            entity.blob = std::make_unique<TUIO::TuioBlob>(frameTime, server.getSessionID(), int(change.key.id), at.x,
                                                           at.y, at.angle, at.width, at.height, ellipseArea(at));
            server.addExternalTuioBlob(entity.blob.get());
            return listener.addTuioBlob(entity.blob.get());
    }
}

void SimSender::update(Wired& entity, const SimScene::Placement& at) {
    entity.changed = frameTime;
    if (entity.object) {
        server.updateTuioObject(entity.object, at.x, at.y, at.angle);
        listener.updateTuioObject(entity.object);
    } else if (entity.cursor) {
        server.updateTuioCursor(entity.cursor, at.x, at.y);
        listener.updateTuioCursor(entity.cursor);
    } else {
        entity.blob->update(frameTime, at.x, at.y, at.angle, at.width, at.height, ellipseArea(at));
        server.updateExternalTuioBlob(entity.blob.get());
        listener.updateTuioBlob(entity.blob.get());
    }
}

// The listener hears of the removal while the entity is still there.
void SimSender::remove(const SimScene::Key& key) {
    // The result is used unchecked, so callers must pass a key that is wired.
    auto found = wired.find(key);
    Wired& entity = found->second;
    if (entity.object) {
        entity.object->remove(frameTime);
        listener.removeTuioObject(entity.object);
        server.removeTuioObject(entity.object);
    } else if (entity.cursor) {
        entity.cursor->remove(frameTime);
        listener.removeTuioCursor(entity.cursor);
        server.removeTuioCursor(entity.cursor);
    } else {
        entity.blob->remove(frameTime);
        listener.removeTuioBlob(entity.blob.get());
        server.removeExternalTuioBlob(entity.blob.get());
    }
    // Destroys an owned blob, which is why this comes after the server has dropped its pointer.
    wired.erase(found);
}

// A stop is an update to where the entity is.
int SimSender::stopStill(Kind kind) {
    int stopped = 0;
    for (auto& [key, entity] : wired) {
        if (key.kind != kind || entity.changed == frameTime) continue;
        // With a still time of 100 ms, an entity last changed at 1.000 s is passed over at 1.060 s
        // and stopped at 1.100 s. Stopping leaves the change time alone, so one that still counts
        // as moving is stopped again in the next frame.
        if (!containerOf(entity).isMoving() || (frameTime - entity.changed).getTotalMilliseconds() < stillMilliseconds)
            continue;
        if (entity.object) {
            // Repeating the present position at a later time gives no displacement, hence zero
            // speed.
            server.updateTuioObject(entity.object, entity.object->getX(), entity.object->getY(),
                                    entity.object->getAngle());
            listener.updateTuioObject(entity.object);
        } else if (entity.cursor) {
            server.updateTuioCursor(entity.cursor, entity.cursor->getX(), entity.cursor->getY());
            listener.updateTuioCursor(entity.cursor);
        } else {
            entity.blob->stop(frameTime);
            server.updateExternalTuioBlob(entity.blob.get());
            listener.updateTuioBlob(entity.blob.get());
        }
        ++stopped;
    }
    return stopped;
}

bool SimSender::moving() const {
    for (const auto& [key, entity] : wired)
        if (containerOf(entity).isMoving()) return true;
    return false;
}

const TUIO::TuioContainer& SimSender::containerOf(const Wired& entity) {
    if (entity.object) return *entity.object;
    if (entity.cursor) return *entity.cursor;
    return *entity.blob;
}

void SimSender::withdraw(TUIO::TuioTime time) {
    std::vector<SimScene::Change> everything;
    // Copied out first because sendFrame erases from the map. Passing on the same serial leads
    // straight to the removal branch; a different one would add the entity again. The empty
    // placement is not read.
    for (const auto& [key, entity] : wired) everything.push_back(SimScene::Change{key, {}, entity.serial, true});
    // Everything goes now, what was to leave in this frame too.
    leaving.clear();
    sendFrame(time, everything);
}
