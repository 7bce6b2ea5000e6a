#ifndef TUIO_TUIOCLIENT_H
#define TUIO_TUIOCLIENT_H

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "NearestFreeIds.h"
#include "PendingFrame.h"
#include "TuioCursor.h"
#include "TuioListener.h"
#include "TuioObject.h"
#include "TuioTime.h"

#include "ip/PacketListener.h"
#include "osc/OscReceivedElements.h"

class UdpListeningReceiveSocket;

namespace TUIO {

// Receives TUIO messages on a UDP port, keeps the tracked objects and
// cursors, and reports every change to its listeners.
class TuioClient : public PacketListener {
public:
    // Binds a socket on every local address; reports the outcome on
    // standard output or standard error. Never fails: without a socket,
    // connect does nothing. Port 0 binds a free port chosen by the system.
    explicit TuioClient(int port);
    // Disconnects first if still connected; deletes every entity it still holds.
    virtual ~TuioClient();

    // false: receive on a thread of the client's own and return at once;
    // true: run the receive loop in the calling thread until disconnect.
    void connect(bool blocking);
    // Stops receiving and deletes every tracked entity, without callbacks.
    // From a listener's callback it only asks the loop to stop: the loop
    // ends after the current datagram (a blocking connect then returns),
    // the entity handed to the callback stays valid until it returns, and
    // the receive thread is joined by the next connect, a disconnect from
    // another thread or the destructor. Deleting the client from its own
    // callback is a caller error.
    void disconnect();
    bool isConnected() const;

    // Listeners are borrowed; change them only while not connected.
    void addTuioListener(TuioListener* listener);
    void removeTuioListener(TuioListener* listener);

    // The locks guard the lists and the entities in them. Re-entrant;
    // taken only while connected.
    void lockObjectList();
    void unlockObjectList();
    void lockCursorList();
    void unlockCursorList();

    // Copies of the tracked lists; the entities stay the client's. Hold
    // the matching lock from before the call until the last use.
    std::list<TuioObject*> getTuioObjects();
    std::list<TuioCursor*> getTuioCursors();
    TuioObject* getTuioObject(long sessionId);
    TuioCursor* getTuioCursor(long sessionId);

    // One datagram, as the receive loop hands it over.
    void ProcessPacket(const char* data, int size, const IpEndpointName& remoteEndpoint) override;
    // One bundle or one message of a datagram, as ProcessPacket hands them on.
    void ProcessBundle(const osc::ReceivedBundle& bundle, const IpEndpointName& remoteEndpoint);
    void ProcessMessage(const osc::ReceivedMessage& message, const IpEndpointName& remoteEndpoint);

private:
    // The body of the receive thread, defined beside the client.
    friend void* ClientThreadFunc(void* client);

    // A "set" of the frame being received, kept by value until the frame's
    // "fseq" decides on it: an added entry for a session id not tracked yet,
    // or an update entry with the message's values for a tracked one.
    struct PendingObject {
        bool added;
        int32_t sessionId;
        int32_t symbolId;  // the tracked object's for an update entry
        float x, y, angle;
        float xSpeed, ySpeed, rotationSpeed, motionAccel, rotationAccel;
    };
    struct PendingCursor {
        bool added;
        int32_t sessionId;
        float x, y;
        float xSpeed, ySpeed, motionAccel;
    };

    void bindSocket(int port);
    void openWakeSocket();

    // Object profile: "set" records pending entries, "alive" the ids still
    // present, "fseq" applies or drops the frame.
    void processObjectSet(osc::ReceivedMessageArgumentStream& args);
    void processObjectAlive(osc::ReceivedMessageArgumentStream& args);
    void processObjectFseq(osc::ReceivedMessageArgumentStream& args);
    void commitObjectFrame();
    void markRemovedObjects();
    void addObject(const PendingObject& entry);
    void updateObject(const PendingObject& entry);
    void removeObject(TuioObject* tobj);

    // Cursor profile, the same steps plus the cursor-id bookkeeping.
    void processCursorSet(osc::ReceivedMessageArgumentStream& args);
    void processCursorAlive(osc::ReceivedMessageArgumentStream& args);
    void processCursorFseq(osc::ReceivedMessageArgumentStream& args);
    void commitCursorFrame();
    void markRemovedCursors();
    void addCursor(const PendingCursor& entry);
    void updateCursor(const PendingCursor& entry);
    void removeCursor(TuioCursor* tcur);

    // The frame acceptance rule shared by both profiles: true when the
    // frame is to be committed, false when it is late and must be dropped.
    bool acceptFrame(int32_t frame);

    // Runs the receive loop on the calling thread until it is stopped.
    void runReceiveLoop();
    void stopReceiveLoop();
    void wakeReceiveLoop();
    bool isWakeUp(const IpEndpointName& sender) const;
    void joinEndedThread();
    void releaseStore();

    UdpListeningReceiveSocket* receiveSocket = nullptr;  // owned; null when binding failed
    int boundPort = 0;                                   // the port receiveSocket is bound to
    // Holds any datagram, the largest UDP payload over IPv4 being 65 507
    // bytes. Sized when the socket is bound; used by the receive loop only.
    static constexpr std::size_t largestDatagram = 65536;
    std::vector<char> receiveBuffer;
    // A socket on 127.0.0.1 of the client's own that sends the empty
    // datagrams waking the loop, so that the loop tells them apart by their
    // sender from an empty datagram of a peer; -1 when there is none.
    int wakeSocket = -1;
    int wakePort = 0;
    std::list<TuioListener*> listenerList;  // borrowed, in registration order

    std::list<TuioObject*> objectList;       // tracked, oldest first; owned; objectMutex
    // Each tracked object's place in objectList by session id; objectMutex.
    // Tracked session ids are unique: a "set" makes an added entry only for an
    // id not tracked, and a second one in the same frame replaces that entry.
    std::unordered_map<int32_t, std::list<TuioObject*>::iterator> objectIndex;
    PendingFrame<PendingObject> pendingObjects;  // the frame being received
    std::vector<TuioObject*> removedObjects;  // tracked objects a commit removes, in list order
    RecentPeak removedObjectsPeak;
    // Session ids of the latest object "alive", sorted: only which ids it
    // holds matters. incomingAliveIds is scratch for reading the next one.
    std::vector<int32_t> aliveObjectIds;
    // Whether some tracked object may be missing from aliveObjectIds: set by
    // a changed "alive" and by an added object, cleared by the commit that
    // looks. A commit that has nothing pending and nothing to look for does
    // no work that grows with the tracked set.
    bool objectMembershipChanged = false;

    std::list<TuioCursor*> cursorList;       // tracked, oldest first; owned; cursorMutex
    std::unordered_map<int32_t, std::list<TuioCursor*>::iterator> cursorIndex;  // as objectIndex; cursorMutex
    PendingFrame<PendingCursor> pendingCursors;  // as pendingObjects
    std::vector<TuioCursor*> removedCursors;     // as removedObjects
    RecentPeak removedCursorsPeak;
    std::vector<int32_t> aliveCursorIds;         // as aliveObjectIds
    bool cursorMembershipChanged = false;        // as objectMembershipChanged
    NearestFreeIds cursorIds;                    // the cursor ids in use and free; cursorMutex

    std::vector<int32_t> incomingAliveIds;
    // Shared by both profiles; touched only by the receive loop's thread.
    int32_t currentFrame = -1;  // latest accepted frame number
    TuioTime frameTime;         // session time stamped on the frame being committed

    pthread_t receiveThread{};
    std::recursive_mutex objectMutex;
    std::recursive_mutex cursorMutex;
    bool blocking = false;  // the receive loop runs in the thread that called connect
    // Read by user threads through the lock functions while the loop runs.
    std::atomic<bool> connected{false};

    // Whether a receive loop is running or about to run, so that disconnect
    // knows to stop it and wait for its end.
    std::mutex loopMutex;
    std::condition_variable loopEnded;
    bool loopRunning = false;  // loopMutex
    std::thread::id loopThread;  // the thread running the loop while it runs; loopMutex
    std::atomic<bool> stopRequested{false};  // the loop ends at its next look
    // A listener's callback called disconnect: the loop releases the store
    // and disconnects itself when it ends. The loop's thread only.
    bool stoppedFromCallback = false;
    bool threadStarted = false;  // receiveThread was started and not yet joined
};

}  // namespace TUIO

#endif
