#ifndef TUIO_TUIOSERVER_H
#define TUIO_TUIOSERVER_H

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SenderOptions.h"
#include "TuioBlob.h"
#include "TuioCursor.h"
#include "TuioEndpoint.h"
#include "TuioObject.h"
#include "TuioTime.h"
#include "TuioVersion.h"

namespace osc {
class OutboundPacketStream;
}

namespace TUIO {

class ConnectedUdpSocket;
class ReportSink;

template <class Profile>
struct SenderProfile;
class StreamSender;

// Keeps a registry of tagged objects, touch cursors and untagged blobs that
// an application fills frame by frame, and sends it to one receiver as TUIO
// bundles of the /tuio/2Dcur, /tuio/2Dobj and /tuio/2Dblb profiles over UDP,
// in that order. The blob profile goes on the wire from the first blob on,
// so a sender without blobs sends what a receiver of the first two profiles
// expects. Optionally a thread of its own sends the complete state at a
// fixed interval.
//
// Or, chosen at construction (SenderOptions::version), it sends TUIO 2.0:
// one bundle per frame, "/tuio2/frm", a component for each entity the frame
// changed (objects as tokens, "tok", each followed by its symbol, "sym",
// when it has a symbol's content; cursors as pointers, "ptr"; blobs as
// bounds, "bnd"), and "/tuio2/alv" with the session ids of every registered
// entity. A frame that does not fit into one packet goes as several bundles
// of the same frame id, each with the whole alv. Keep-alives and the full
// state are frames too, of no component and of every entity.
//
// Once per frame: initFrame(time), the registry operations for that frame,
// commitFrame(). Entities are touched in a frame when their time stamp equals
// the frame time; a commit sends set messages for the touched ones only.
//
// One re-entrant lock guards the registry (lists and registered entities)
// against the periodic thread. Every operation takes it; an application that
// changes its own External entities while periodic messages are on holds it
// too (lockRegistry) from before the change until the matching update call.
//
// The sender's own lines (a socket it could not set up, a profile too large
// for its packet, the verbose lines) go to its report sink
// (SenderOptions::reports), by default on standard output and standard
// error.
class TuioServer {
public:
    // To 127.0.0.1 port 3333, packets of at most 65507 bytes.
    TuioServer();
    // Packets of at most 1500 bytes.
    TuioServer(const char* host, int port);
    // size is the packet buffer in bytes, clamped to 576..65507 (the largest
    // UDP payload over IPv4: a larger datagram could never leave).
    TuioServer(const char* host, int port, int size);
    // As the options say; a source name given there is in every bundle,
    // those of construction too, and a version of 2 sends TUIO 2.0.
    explicit TuioServer(const SenderOptions& options);
    // To endpoint, as the options say but their host and port: UDP as
    // (host, port, size) does, or a stream (TCP or a WebSocket; see
    // TuioEndpoint), which every receiver joins with the complete state at
    // once and which never holds up a frame. A stream's packets are clamped
    // to 576..65536 bytes, the most a stream carries.
    explicit TuioServer(const TuioEndpoint& endpoint, const SenderOptions& options = SenderOptions());
    // Stops the periodic thread, announces empty profiles to the receiver and
    // deletes the retired cursors and blobs. Entities still registered are
    // left to the caller, whoever created them: remove or delete them. Do
    // not call it while holding the registry lock.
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

    // Objects the sender creates; remove deletes them. One still registered
    // when the sender is destroyed is the caller's to delete.
    TuioObject* addTuioObject(int symbolID, float x, float y, float angle);
    void updateTuioObject(TuioObject* tobj, float x, float y, float angle);
    void removeTuioObject(TuioObject* tobj);
    // Objects the caller owns, changes and stamps; never deleted here. Taking
    // out a created object with removeExternal hands it to the caller.
    void addExternalTuioObject(TuioObject* tobj);
    void updateExternalTuioObject(TuioObject* tobj);
    void removeExternalTuioObject(TuioObject* tobj);

    // Cursors the sender creates and numbers. A removed cursor is deleted or
    // kept, so that its cursor id can be reused for the nearest new cursor;
    // one still registered when the sender is destroyed is the caller's.
    TuioCursor* addTuioCursor(float x, float y);
    void updateTuioCursor(TuioCursor* tcur, float x, float y);
    void removeTuioCursor(TuioCursor* tcur);
    // Cursors the caller owns, numbers, changes and stamps.
    void addExternalTuioCursor(TuioCursor* tcur);
    void updateExternalTuioCursor(TuioCursor* tcur);
    void removeExternalTuioCursor(TuioCursor* tcur);

    // Blobs the sender creates and numbers, removes and keeps as it does
    // cursors. Angle in radians; width, height and area normalised to the
    // surface.
    TuioBlob* addTuioBlob(float x, float y, float angle, float width, float height, float area);
    void updateTuioBlob(TuioBlob* tblb, float x, float y, float angle, float width, float height, float area);
    void removeTuioBlob(TuioBlob* tblb);
    // Blobs the caller owns, numbers, changes and stamps.
    void addExternalTuioBlob(TuioBlob* tblb);
    void updateExternalTuioBlob(TuioBlob* tblb);
    void removeExternalTuioBlob(TuioBlob* tblb);

    // Lookups hand out the registered pointers; null when nothing matches.
    TuioObject* getTuioObject(long sessionID);
    TuioCursor* getTuioCursor(long sessionID);
    TuioBlob* getTuioBlob(long sessionID);
    // The nearest entity at a distance below 1.0; the earliest of equals.
    TuioObject* getClosestTuioObject(float x, float y);
    TuioCursor* getClosestTuioCursor(float x, float y);
    TuioBlob* getClosestTuioBlob(float x, float y);
    std::list<TuioObject*> getTuioObjects();
    std::list<TuioCursor*> getTuioCursors();
    std::list<TuioBlob*> getTuioBlobs();
    std::list<TuioObject*> getUntouchedObjects();
    std::list<TuioCursor*> getUntouchedCursors();
    std::list<TuioBlob*> getUntouchedBlobs();

    // Stops the entities that this frame did not touch and that still move;
    // removes those that this frame did not touch and that do not move.
    void stopUntouchedMovingObjects();
    void stopUntouchedMovingCursors();
    void stopUntouchedMovingBlobs();
    void removeUntouchedStoppedObjects();
    void removeUntouchedStoppedCursors();
    void removeUntouchedStoppedBlobs();

    // Periodic full state: a thread sends every entity of every profile at
    // once and then every interval seconds, at least 1. Enabling while
    // enabled changes nothing. Disabling waits until the thread has ended; do
    // not call it while holding the registry lock.
    void enablePeriodicMessages(int interval);
    void disablePeriodicMessages();
    // Sends every registered entity of every profile, cursors first.
    void sendFullMessages();

    // Names this sender in every bundle: each starts with a source message
    // carrying "name@A.B.C.D", the sender's own IPv4 address towards the
    // receiver as a socket connected to it sees it (just the name when there
    // is no socket). A null or empty name sends no source message, as at
    // first. Bundles already sent, such as those of construction, stay
    // unnamed: SenderOptions::sourceName names them too. A 2.0 sender names
    // itself in each "frm" as "name:instance@A.B.C.D", instance 0 unless the
    // name gives one after a ':'; unnamed, its "frm" carries an empty name.
    void setSourceName(const char* name);
    // The sensor's width and height that 2.0 frames carry, each clamped to
    // 0..65535; 0 by default, for a size not known.
    void setSensorSize(int width, int height);

    // Report a line per add, set and del, by default on standard output.
    void setVerbose(bool on);
    // Commits carry a set message for every registered entity of a changed
    // profile, not only for the touched ones.
    void setFullUpdate(bool on);

    // Whether the socket was set up: false after an unknown host, a port
    // outside 0..65535 or a socket the system refused, and then every
    // sending operation sends nothing. A stream's sender is set up once its
    // host resolves (or it listens), whether a receiver is connected or not.
    bool isConnected() const { return transmitSocket != nullptr || streamSender != nullptr; }

    // The registry lock, re-entrant.
    void lockRegistry();
    void unlockRegistry();

private:
    friend void* ThreadFunc(void* arg);

    void initialize(const SenderOptions& options, const char* host);
    void openSocket(const char* host, int port, std::size_t size);
    void openBuffers(std::size_t size);
    // The source name, the first frame's time and the empty bundles of the
    // profiles in use.
    void startFrames(const SenderOptions& options);
    // A stream's receiver's address and the packets, then, once the
    // registry is ready (startFrames), the stream.
    bool prepareStream(const TuioEndpoint& endpoint, std::size_t size);
    void openStream(const TuioEndpoint& endpoint);
    // The complete state, as a receiver that joins a stream gets it; taken
    // is called once the registry is locked.
    void writeCompleteState(const std::function<void()>& taken,
                            const std::function<void(const char*, std::size_t)>& emit);
    // Every entity of every profile in use, each profile ending with fseq -1.
    void sendEveryProfile(osc::OutboundPacketStream* packet);
    void sendPeriodically();
    void stopPeriodicThread();

    bool isTouched(const TuioContainer* entity) const { return entity->getTuioTime() == frameTime; }

    // The profiles' registries, defined beside the sender.
    struct Registry;
    // Calls visit with every profile's SenderProfile, in the order their bundles go out.
    template <class Visit>
    void forEachProfile(Visit visit);

    // The registry operations, the same for every profile. The created ones
    // stamp what they touch with the frame time; remove deletes the entity,
    // or keeps it in a numbered profile so that its id can come back.
    template <class Profile>
    using EntityOf = typename Profile::Entity;
    template <class Profile>
    EntityOf<Profile>* addCreated(SenderProfile<Profile>& profile, std::unique_ptr<EntityOf<Profile>> entity);
    template <class Profile, class Update>
    void updateCreated(SenderProfile<Profile>& profile, EntityOf<Profile>* entity, Update update);
    template <class Profile>
    void removeCreated(SenderProfile<Profile>& profile, EntityOf<Profile>* entity);
    template <class Profile>
    void addExternal(SenderProfile<Profile>& profile, EntityOf<Profile>* entity);
    template <class Profile>
    void updateExternal(SenderProfile<Profile>& profile, EntityOf<Profile>* entity);
    template <class Profile>
    void removeExternal(SenderProfile<Profile>& profile, EntityOf<Profile>* entity);
    template <class Profile>
    std::list<EntityOf<Profile>*> untouched(const SenderProfile<Profile>& profile) const;
    template <class Profile>
    void stopUntouchedMoving(SenderProfile<Profile>& profile);
    template <class Profile>
    void removeUntouchedStopped(SenderProfile<Profile>& profile);

    // Ids of a profile whose ids the sender hands out stay at 0..maxID: a
    // new entity takes the id of the nearest retired one while there is a
    // gap, else the next one.
    template <class Profile>
    int32_t takeID(SenderProfile<Profile>& profile, float x, float y);
    template <class Profile>
    void retireOrDelete(SenderProfile<Profile>& profile, EntityOf<Profile>* entity);

    // One profile's part of commitFrame: its changes, a keep-alive or nothing.
    template <class Profile>
    void commitProfile(SenderProfile<Profile>& profile);
    // Sends a profile's alive list and set messages as one or more bundles
    // in packet, each ending with fseq; everyEntity chooses set messages for
    // all entities rather than the touched ones.
    template <class Profile>
    void sendProfile(osc::OutboundPacketStream* packet, SenderProfile<Profile>& profile, long fseq,
                     bool everyEntity);
    // The alive list and fseq only, in framePacket.
    template <class Profile>
    void sendKeepAlive(SenderProfile<Profile>& profile);
    // An empty alive list with fseq -1, in framePacket, for a profile in use.
    template <class Profile>
    void sendEmptyBundle(const SenderProfile<Profile>& profile);
    // Empties packet and opens a bundle: the source message when there is
    // one, then the alive message.
    template <class Profile>
    void startBundle(osc::OutboundPacketStream& packet, const std::list<EntityOf<Profile>*>& entities);
    // Whether the bundle to be sent fits in packet: the source message, the
    // alive list, one set message when withSet, and fseq. A profile that does not fit is
    // reported once, until one of its bundles fits again.
    template <class Profile>
    bool fitsIn(const osc::OutboundPacketStream& packet, SenderProfile<Profile>& profile, bool withSet);
    void send(const osc::OutboundPacketStream& packet);
    // What a receiver hears as the sender starts and ends: nothing alive.
    void sendEmptyFrames();

    // TUIO 2.0. commitFrame's part: the changes, a keep-alive or nothing.
    void commitComponents();
    // A frame in packet as one or more bundles, each "frm", components and
    // the whole "alv" (of every entity, or empty); carries(profile, entity)
    // chooses the entities that get a component.
    template <class Carries>
    void sendComponents(osc::OutboundPacketStream* packet, int32_t frameId, bool listAlive, Carries carries);
    template <class Profile, class Carries>
    bool writeComponents(osc::OutboundPacketStream& packet, SenderProfile<Profile>& profile, int32_t frameId,
                         Carries& carries);
    void startFrame(osc::OutboundPacketStream& packet, int32_t frameId);
    void endFrame(osc::OutboundPacketStream& packet);
    // Whether "frm" and "alv" fit into packet, reported as fitsIn does.
    bool frameFits(const osc::OutboundPacketStream& packet);

    // The registered entities, profile by profile.
    std::unique_ptr<Registry> registry;

    ReportSink* reports = nullptr;  // borrowed; null: the process's sink

    // All present, or all null when the socket could not be set up.
    std::unique_ptr<ConnectedUdpSocket> transmitSocket;
    std::unique_ptr<char[]> frameBuffer;
    std::unique_ptr<osc::OutboundPacketStream> framePacket;  // frame, keep-alive and empty bundles
    std::unique_ptr<char[]> fullBuffer;
    std::unique_ptr<osc::OutboundPacketStream> fullPacket;  // periodic full state
    // A stream's: the complete state for a receiver that joins, written by
    // the stream's thread under the registry lock, which holds emit meanwhile.
    std::unique_ptr<char[]> stateBuffer;
    std::unique_ptr<osc::OutboundPacketStream> statePacket;
    const std::function<void(const char*, std::size_t)>* stateEmit = nullptr;
    bool closing = false;  // the empty profiles are announced: no state for anyone from here on
    std::string streamLocal;  // a stream's: the local address towards its receiver, as a source message names it

    bool fullUpdate = false;
    int periodicInterval = 0;  // seconds
    std::atomic<bool> periodicMessages{false};
    int32_t frameID = -1;
    TuioTime frameTime;
    int32_t lastSessionID = -1;
    bool verbose = false;
    // "name@address" (2.0: "name:instance@address"), or empty for no name
    std::string source;
    TuioVersion version = TuioVersion::v1;
    int32_t dimension = 0;        // of 2.0 frames: width << 16 | height
    int32_t frameKeepAlive = 0;   // of 2.0 frames, as SenderProfile's lastKeepAlive
    bool frameOverflowReported = false;      // until a frame's frm and alv fit again
    bool componentOverflowReported = false;  // until a frame leaves no component out
    std::vector<int32_t> aliveIds;  // of the 2.0 frame being sent, sorted; reused

    std::recursive_mutex registryMutex;

    // The periodic thread sleeps on periodicWake; running and
    // periodicMessages change under periodicMutex so that it wakes at once.
    pthread_t periodicThread{};
    bool periodicThreadStarted = false;
    std::mutex periodicMutex;
    std::condition_variable periodicWake;
    std::atomic<bool> running{false};

    // Last: its thread writes states from the registry and the buffers above.
    std::unique_ptr<StreamSender> streamSender;
};

}  // namespace TUIO

#endif
