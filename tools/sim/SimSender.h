#ifndef MAROVIN_TOOLS_SIM_SIMSENDER_H
#define MAROVIN_TOOLS_SIM_SIMSENDER_H

#include <map>
#include <memory>
#include <vector>

#include "tools/sim/SimScene.h"
#include "tuio/TuioTime.h"

namespace TUIO {
class TuioBlob;
class TuioContainer;
class TuioCursor;
class TuioListener;
class TuioObject;
class TuioServer;
}  // namespace TUIO

// Turns the scene's changes into the sender's frames, and tells a listener
// every add, set and del that goes out, with a refresh for each profile of
// the frame that had any, as a client at the receiver would see them.
// Objects and cursors are the sender's own (it numbers the cursors); blobs
// carry the id their client gave them. An entity that comes and goes
// between two frames is still sent, and leaves in the next frame. An entity
// that moved and has not changed for the still time is stopped on the wire
// (its speeds go to 0); a drag whose commands miss a frame now and then
// does not stop. The frame loop's thread only.
class SimSender {
public:
    // Both borrowed; the listener's callbacks come from sendFrame.
    // stillMilliseconds: how long an entity stays unchanged before it is stopped.
    SimSender(TUIO::TuioServer& server, TUIO::TuioListener& listener, long stillMilliseconds);
    ~SimSender();
    SimSender(const SimSender&) = delete;
    SimSender& operator=(const SimSender&) = delete;

    // One frame at the time: what was waiting to leave, the changes, the
    // entities that stopped, then the commit (a keep-alive when nothing changed).
    void sendFrame(TUIO::TuioTime time, const std::vector<SimScene::Change>& changes);
    // Whether a frame must follow to stop an entity that moved.
    bool moving() const;
    // One last frame with everything removed.
    void withdraw(TUIO::TuioTime time);

private:
    struct Wired {
        uint64_t serial = 0;
        TUIO::TuioTime changed;              // the frame of its last change
        TUIO::TuioObject* object = nullptr;  // the sender's
        TUIO::TuioCursor* cursor = nullptr;  // the sender's
        std::unique_ptr<TUIO::TuioBlob> blob;
    };

    // The steps of one kind's part of a frame; each returns the events it told.
    int sendKind(SimScene::Kind kind, const std::vector<SimScene::Change>& changes,
                 std::vector<SimScene::Key>& leaving);
    void add(const SimScene::Change& change);
    void update(Wired& entity, const SimScene::Placement& at);
    void remove(const SimScene::Key& key);
    static const TUIO::TuioContainer& containerOf(const Wired& entity);
    // Stops the kind's entities that moved and stood still long enough.
    int stopStill(SimScene::Kind kind);

    TUIO::TuioServer& server;
    TUIO::TuioListener& listener;
    const long stillMilliseconds;
    TUIO::TuioTime frameTime;
    std::map<SimScene::Key, Wired> wired;  // what is on the wire
    std::vector<SimScene::Key> leaving;    // sent once, removed in the next frame
};

#endif
