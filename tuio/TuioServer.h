#ifndef TUIO_TUIOSERVER_H
#define TUIO_TUIOSERVER_H

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "TuioCursor.h"
#include "TuioObject.h"
#include "TuioTime.h"

class UdpTransmitSocket;
namespace osc {
class OutboundPacketStream;
}

namespace TUIO {

// Keeps a registry of tagged objects and touch cursors that an application
// fills frame by frame, and sends it to one receiver as TUIO bundles of the
// /tuio/2Dobj and /tuio/2Dcur profiles over UDP. Optionally a thread of its
// own sends the complete state at a fixed interval.
//
// Once per frame: initFrame(time), the registry operations for that frame,
// commitFrame(). Entities are touched in a frame when their time stamp equals
// the frame time; a commit sends set messages for the touched ones only.
//
// One re-entrant lock guards the registry (lists and registered entities)
// against the periodic thread. Every operation takes it; an application that
// changes its own External entities while periodic messages are on holds it
// too (lockRegistry) from before the change until the matching update call.
class TuioServer {
public:
    // To 127.0.0.1 port 3333, packets of at most 65507 bytes.
    TuioServer();
    // Packets of at most 1500 bytes.
    TuioServer(const char* host, int port);
    // size is the packet buffer in bytes, clamped to 576..65507 (the largest
    // UDP payload over IPv4: a larger datagram could never leave).
    TuioServer(const char* host, int port, int size);
    // Stops the periodic thread, announces empty profiles to the receiver and
    // deletes what the sender created and still holds. Do not call it while
    // holding the registry lock.
    ~TuioServer();

    TuioServer(const TuioServer&) = delete;
    TuioServer& operator=(const TuioServer&) = delete;

    // Frames. initFrame opens the next frame at ttime (normally the session
    // time) and sends nothing; commitFrame sends what the frame changed, or a
    // keep-alive once per whole second of frame time for an unchanged profile.
    void initFrame(TuioTime ttime);
    void commitFrame();
    int32_t getFrameID();
    TuioTime getFrameTime();
    // Hands out the next session id, shared with the add operations.
    int32_t getSessionID();

    // Objects the sender creates and owns; remove deletes them.
    TuioObject* addTuioObject(int symbolID, float x, float y, float angle);
    void updateTuioObject(TuioObject* tobj, float x, float y, float angle);
    void removeTuioObject(TuioObject* tobj);
    // Objects the caller owns, changes and stamps; never deleted here.
    void addExternalTuioObject(TuioObject* tobj);
    void updateExternalTuioObject(TuioObject* tobj);
    void removeExternalTuioObject(TuioObject* tobj);

    // Cursors the sender creates, numbers and owns. A removed cursor is
    // deleted or kept, so that its cursor id can be reused for the nearest
    // new cursor.
    TuioCursor* addTuioCursor(float x, float y);
    void updateTuioCursor(TuioCursor* tcur, float x, float y);
    void removeTuioCursor(TuioCursor* tcur);
    // Cursors the caller owns, numbers, changes and stamps.
    void addExternalTuioCursor(TuioCursor* tcur);
    void updateExternalTuioCursor(TuioCursor* tcur);
    void removeExternalTuioCursor(TuioCursor* tcur);

    // Lookups hand out the registered pointers; null when nothing matches.
    TuioObject* getTuioObject(long sessionID);
    TuioCursor* getTuioCursor(long sessionID);
    // The nearest entity at a distance below 1.0; the earliest of equals.
    TuioObject* getClosestTuioObject(float x, float y);
    TuioCursor* getClosestTuioCursor(float x, float y);
    std::list<TuioObject*> getTuioObjects();
    std::list<TuioCursor*> getTuioCursors();
    std::list<TuioObject*> getUntouchedObjects();
    std::list<TuioCursor*> getUntouchedCursors();

    // Stops the entities that this frame did not touch and that still move;
    // removes those that this frame did not touch and that do not move.
    void stopUntouchedMovingObjects();
    void stopUntouchedMovingCursors();
    void removeUntouchedStoppedObjects();
    void removeUntouchedStoppedCursors();

    // Periodic full state: a thread sends every entity of both profiles at
    // once and then every interval seconds, at least 1. Enabling while
    // enabled changes nothing. Disabling waits until the thread has ended; do
    // not call it while holding the registry lock.
    void enablePeriodicMessages(int interval);
    void disablePeriodicMessages();
    // Sends every registered entity of both profiles, cursors first.
    void sendFullMessages();

    // Print a line per add, set and del on standard output.
    void setVerbose(bool on);
    // Commits carry a set message for every registered entity of a changed
    // profile, not only for the touched ones.
    void setFullUpdate(bool on);

    // Whether the socket was set up: false after an unknown host or a socket
    // the system refused, and then every sending operation sends nothing.
    bool isConnected() const { return transmitSocket != nullptr; }

    // The registry lock, re-entrant.
    void lockRegistry();
    void unlockRegistry();

private:
    friend void* ThreadFunc(void* arg);

    void initialize(const char* host, int port, int size);
    void openSocket(const char* host, int port, std::size_t size);
    void sendPeriodically();
    void stopPeriodicThread();

    bool isTouched(const TuioContainer* entity) const { return entity->getTuioTime() == frameTime; }
    void retireOrDeleteCursor(TuioCursor* tcur);
    template <class Entity>
    Entity* registerCreated(std::list<Entity*>& entities, std::unique_ptr<Entity> entity);
    void forgetCreated(const TuioContainer* entity) { createdEntities.erase(entity); }

    // One profile's part of commitFrame: its changes, a keep-alive or nothing.
    template <class Entity>
    void commitProfile(const std::list<Entity*>& entities, bool& changed, int32_t& lastKeepAlive);
    // Sends a profile's alive list and set messages as one or more bundles
    // in packet, each ending with fseq; everyEntity chooses set messages for
    // all entities rather than the touched ones.
    template <class Entity>
    void sendProfile(osc::OutboundPacketStream* packet, const std::list<Entity*>& entities, long fseq,
                     bool everyEntity);
    // The alive list and fseq only, in framePacket.
    template <class Entity>
    void sendKeepAlive(const std::list<Entity*>& entities);
    void sendEmptyCursorBundle();
    void sendEmptyObjectBundle();
    // Whether the bundle to be sent fits in packet: the alive list, one set
    // message when withSet, and fseq. A profile that does not fit is
    // reported once, until one of its bundles fits again.
    template <class Entity>
    bool fitsIn(const osc::OutboundPacketStream& packet, const std::list<Entity*>& entities, bool withSet);
    bool& overflowReportedFor(const std::list<TuioCursor*>&) { return cursorOverflowReported; }
    bool& overflowReportedFor(const std::list<TuioObject*>&) { return objectOverflowReported; }
    void send(const osc::OutboundPacketStream& packet);

    // Registry; the lists hold pointers in registration order.
    std::list<TuioObject*> objectList;
    std::list<TuioCursor*> cursorList;
    int32_t maxCursorID = -1;
    std::list<TuioCursor*> freeCursorList;  // retired cursors, owned
    // Registered entities that the add operations created and so the sender
    // deletes at destruction.
    std::unordered_set<const TuioContainer*> createdEntities;

    // All present, or all null when the socket could not be set up.
    std::unique_ptr<UdpTransmitSocket> transmitSocket;
    std::unique_ptr<char[]> frameBuffer;
    std::unique_ptr<osc::OutboundPacketStream> framePacket;  // frame, keep-alive and empty bundles
    std::unique_ptr<char[]> fullBuffer;
    std::unique_ptr<osc::OutboundPacketStream> fullPacket;  // periodic full state

    bool fullUpdate = false;
    int periodicInterval = 0;  // seconds
    std::atomic<bool> periodicMessages{false};
    int32_t frameID = -1;
    TuioTime frameTime;
    bool objectsChanged = false;
    bool cursorsChanged = false;
    int32_t lastCursorKeepAlive = 0;  // whole seconds of frame time
    int32_t lastObjectKeepAlive = 0;
    int32_t lastSessionID = -1;
    bool verbose = false;
    // A profile that did not fit has been reported; cleared once it fits.
    bool cursorOverflowReported = false;
    bool objectOverflowReported = false;

    std::recursive_mutex registryMutex;

    // The periodic thread sleeps on periodicWake; running and
    // periodicMessages change under periodicMutex so that it wakes at once.
    pthread_t periodicThread{};
    bool periodicThreadStarted = false;
    std::mutex periodicMutex;
    std::condition_variable periodicWake;
    std::atomic<bool> running{false};
};

}  // namespace TUIO

#endif
