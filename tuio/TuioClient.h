#ifndef TUIO_TUIOCLIENT_H
#define TUIO_TUIOCLIENT_H

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ClientOptions.h"
#include "ClientStatistics.h"
#include "TuioBlob.h"
#include "TuioCursor.h"
#include "TuioEndpoint.h"
#include "TuioListener.h"
#include "TuioFrame.h"
#include "TuioObject.h"
#include "TuioTime.h"
#include "TuioVersion.h"

#include "ip/IpEndpointName.h"
#include "ip/PacketListener.h"
#include "osc/OscReceivedElements.h"

namespace TUIO {

class FrameSequence;
class ProfileCounters;
class ReportSink;
class StreamReceiver;
class UdpReceiver;

// Receives TUIO messages on a UDP port, keeps the tracked objects, cursors
// and blobs, and reports every change to its listeners. It may receive
// over TCP or a WebSocket instead (see TuioEndpoint): each packet of a
// stream is taken as a datagram would be.
//
// It reads TUIO 1.0/1.1 ("/tuio/2Dobj", ...) and TUIO 2.0 ("/tuio2/") at
// once. A 2.0 frame is one bundle: "frm" names its source and frame id,
// the components that changed follow, and "alv" lists every session id
// still alive and commits the frame. A token ("tok") arrives as an object
// with its symbol id from the component id, a pointer ("ptr") as a cursor
// numbered as 1.1 cursors are, bounds ("bnd") as a blob; a token and
// bounds of one session are an object and a blob of that session. A
// symbol's content ("sym") goes to the object of its session. The 2.0
// values that 1.1 lacks are on the entities (type and user ids, a
// pointer's shape, a symbol's content) and on the frame the listeners'
// frameCommitted sees (the sensor's size, the sender's time tag). Other
// "/tuio2/" messages are counted as unknown addresses and skipped.
//
// Several trackers may send to one port, each naming itself with a "source"
// message ("name" or "name@address") before its messages of a profile in
// each datagram (or, in 2.0, its frame's "frm"); messages with no source
// before them belong to the default source, 0, as do 2.0 frames that name
// none. A 1.1 and a 2.0 source of the same name are two sources. Each
// source has its own alive lists, pending entries and cursor and blob
// numbering: an alive list removes only its own source's entities, and the
// same session id from two sources is two entities. Each profile of a
// source has its own frame numbers, so that two trackers that send
// different profiles without naming themselves do not take each other's
// frames for late ones; a frame number that the source's profiles share (a
// sender with one counter) shares its frame time too. A 2.0 source's frames,
// which cover every profile, have one sequence of frame numbers. Sources get
// ids in order of first appearance, never given twice; at most maxSources
// named sources are kept, so that a sender cannot make the client's memory
// grow without limit by inventing names. A named source that has sent
// nothing for ClientOptions::silentSourceSeconds and tracks nothing is
// forgotten when a new one comes, which then takes its place; while none
// can be, the messages of a new source are ignored, with a line at most once
// a second.
//
// The client's own lines (the port it listens on, malformed input) go to
// its report sink (ClientOptions::reports), by default on standard output
// and standard error.
//
// What else a sender can make it keep is bounded too: a profile holds at
// most 65 536 pending "set" messages, every source's together (more than
// any datagram carries; further ones are dropped with one line for the
// frame), storage a burst grew is given back within a few frames, each
// entity keeps at most TuioContainer::getMaxPathLength() path points, and
// the entities of one profile of a source at most
// ClientOptions::maxPathPointsPerSource together.
class TuioClient : public PacketListener {
public:
    // Binds a socket on every local address and reports the outcome to its
    // sink. Never fails: without a socket, connect does nothing. Port 0
    // binds a free port chosen by the system.
    explicit TuioClient(int port);
    explicit TuioClient(const ClientOptions& options);
    // Receives from endpoint, with the options but their port: UDP as the
    // port does (on its host, when one is given), or a stream. A connecting
    // stream (tcp://, ws://) connects by itself, again after each loss, and
    // a lost connection leaves what it brought as a tracker that falls
    // silent does; each peer of a listening one (tcp-listen://) is a
    // source of its own, stream 0 the default source and the others
    // sources named after their peer's address and port, unless their
    // source messages name them. A stream's frame numbers start afresh with
    // each connection. Never fails either: without its socket, connect does
    // nothing.
    explicit TuioClient(const TuioEndpoint& endpoint, const ClientOptions& options = ClientOptions());
    // The most sources kept beside the default one: named ones, and the
    // sources of a listening endpoint's further peers.
    static constexpr int maxSources = 32;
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
    // The port the client is bound to and receives on, also the one the
    // system chose for port 0; 0 when it is bound to none.
    int getBoundPort() const;

    // Listeners are borrowed; change them only while not connected.
    void addTuioListener(TuioListener* listener);
    void removeTuioListener(TuioListener* listener);

    // The locks guard the lists and the entities in them. Re-entrant;
    // taken only while connected.
    void lockObjectList();
    void unlockObjectList();
    void lockCursorList();
    void unlockCursorList();
    void lockBlobList();
    void unlockBlobList();

    // Copies of the tracked lists; the entities stay the client's. Hold
    // the matching lock from before the call until the last use. Without a
    // source id they cover every source, the default source first: the
    // lists source by source, a session id the first source's that has it.
    std::list<TuioObject*> getTuioObjects();
    std::list<TuioCursor*> getTuioCursors();
    TuioObject* getTuioObject(long sessionId);
    TuioCursor* getTuioCursor(long sessionId);
    // Blob ids are numbered as cursor ids are: the nearest free one.
    std::list<TuioBlob*> getTuioBlobs();
    TuioBlob* getTuioBlob(long sessionId);
    std::list<TuioObject*> getTuioObjects(int sourceId);
    std::list<TuioCursor*> getTuioCursors(int sourceId);
    std::list<TuioBlob*> getTuioBlobs(int sourceId);
    TuioObject* getTuioObject(int sourceId, long sessionId);
    TuioCursor* getTuioCursor(int sourceId, long sessionId);
    TuioBlob* getTuioBlob(int sourceId, long sessionId);

    // What the client has received since connect (or since it was made, for
    // datagrams handed to ProcessPacket before any connect): a snapshot,
    // safe from any thread at any time. ClientStatistics says what each
    // count counts; they only grow until the next connect.
    ClientStatistics getStatistics() const;

    // The name and the address a source gave in its "source" message, by
    // the source id a listener is told (empty for the default source and
    // for an id not given out): for listeners that get only the id, such as
    // refreshFrame's. Call them on the receive thread, from a listener's
    // callback, or while no receive loop runs.
    std::string getSourceName(int32_t sourceId) const;
    std::string getSourceAddress(int32_t sourceId) const;

    // One datagram, as the receive loop hands it over: it arrived now.
    void ProcessPacket(const char* data, int size, const IpEndpointName& remoteEndpoint) override;
    // One datagram that the application hands over instead of the socket,
    // processed as ProcessPacket does, as if it had come from sender at
    // arrival, a session time. The frames it carries are stamped with that
    // time, and so the entities' times and the statistics' frame intervals
    // are those of the arrivals given: a capture read at full speed shows
    // the intervals it was recorded with. Arrival times should not go
    // backwards. Call it from one thread at a time, and not while a receive
    // loop runs on another.
    void processDatagramAt(const char* data, int size, const IpEndpointName& sender, TuioTime arrival);
    // One bundle or one message of a datagram, as ProcessPacket hands them on.
    void ProcessBundle(const osc::ReceivedBundle& bundle, const IpEndpointName& remoteEndpoint);
    void ProcessMessage(const osc::ReceivedMessage& message, const IpEndpointName& remoteEndpoint);

protected:
    // Called on the receive thread whenever no datagram is waiting, right
    // before the loop waits for the next one (for a stream, before each wait
    // for more of it), and once as the loop ends:
    // where a subclass hands on at once what it gathered from the datagrams
    // so far, and gathers while datagrams keep coming. Does nothing here.
    virtual void receiveIdle() {}

private:
    // The body of the receive thread, defined beside the client.
    friend void* ClientThreadFunc(void* client);
    // The profiles' stores and the counts, defined beside the client.
    struct Store;

    void bindSocket(const std::string& host, int port, int receiveBufferBytes);
    void openWakeSocket();
    void openStream(const TuioEndpoint& endpoint);
    void processDatagram(const char* data, int size, const IpEndpointName& remoteEndpoint);

    // A sender of frames: its name and address as the "source" message gave
    // them, and the frame time its profiles' frames share: the latest one
    // stamped, and the frame number it was stamped for (0 or below for an
    // unsequenced frame).
    struct Source {
        std::string name;
        std::string address;
        TuioTime stampTime;
        int32_t stampedFrame = 0;
        std::chrono::steady_clock::time_point heard;  // its latest "source" message
        int stream = -1;  // the stream whose packet used it last; -1 for none
    };
    // The frame acceptance rule, for one profile's frames of a source: true
    // when the frame is to be committed (its time is then in frames), false
    // when it is late and must be dropped. now: the arrival of the frame's
    // datagram.
    static bool acceptFrame(Source& source, FrameSequence& frames, int32_t frame, TuioTime now);
    template <class Profile>
    void processCommand(Profile& profile, const char* command, osc::ReceivedMessageArgumentStream& args);
    // A frame's end as the counts take it: its source, its profile's name
    // (or "tuio2"), its frame number, the latest frame number of its
    // sequence before it, whether it was applied, the frame time stamped on
    // it and its version.
    struct CountedFrame {
        int32_t sourceId;
        const char* profile;
        int32_t number;
        int32_t latest;
        bool accepted;
        TuioTime time;
        TuioVersion version;
    };
    // Counts the frame in its source's counts of its profile, made here at
    // its first frame of that profile; tracked: the entities now.
    void countFrame(const CountedFrame& frame, ProfileCounters*& counts, std::size_t tracked);
    // The id of the source a "source" message (or a 2.0 frame) names; -1
    // when it is a new one beyond maxSources and none can be forgotten for it.
    int32_t sourceNamed(const char* name, TuioVersion version);
    // Forgets a named source that has been silent long enough and tracks
    // nothing, if there is one: its place, its entries and its counts.
    bool forgetSilentSource(std::chrono::steady_clock::time_point now);
    // The store of the client's profiles, with the options' path budget.
    std::unique_ptr<Store> makeStore(const ClientOptions& options);
    // A line about what a peer sent, to the client's sink.
    void reportInput(const std::string& line);
    void notifyFrame(const TuioFrame& frame);

    // TUIO 2.0. A message under "/tuio2/": false for one the client does not read.
    bool processVersion2(const osc::ReceivedMessage& message, const char* address, std::size_t length);
    template <class Profile>
    void processComponent(Profile& profile, osc::ReceivedMessageArgumentStream& args);
    // "frm" opens a frame for the rest of its datagram, "sym" adds to it,
    // "alv" ends it; a frame left open at the end of its datagram is dropped.
    void openFrame(osc::ReceivedMessageArgumentStream& args);
    void addSymbol(osc::ReceivedMessageArgumentStream& args);
    void closeFrame(osc::ReceivedMessageArgumentStream& args);
    void dropOpenFrame();

    // Runs the receive loop on the calling thread until it is stopped.
    void runReceiveLoop();
    void receiveDatagrams();
    void receiveStreams();
    // The streams of a stream endpoint, as the receive loop hands them over.
    class StreamPeers;
    // The default source of the packets of a stream beyond 0, which far
    // opened: a source of its own; -1 when no more sources are kept.
    int32_t streamSource(int stream, const IpEndpointName& far);
    // A stream ended: the sources it used start their frame numbers afresh.
    void streamEnded(int stream);
    void stopReceiveLoop();
    void wakeReceiveLoop();
    bool isWakeUp(const IpEndpointName& sender) const;
    void joinEndedThread();
    void releaseStore();

    std::unique_ptr<UdpReceiver> receiveSocket;  // null when binding failed
    int boundPort = 0;                           // the port receiveSocket, or a listening stream, is bound to
    uint32_t boundAddress = 0x7f000001;          // where wake-ups reach receiveSocket, in host byte order
    ReportSink* const reports;                   // borrowed; null: the process's sink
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

    // A stream endpoint's receiver, and an event descriptor that wakes its
    // loop; null and -1 for UDP.
    std::unique_ptr<StreamReceiver> streamReceiver;
    int streamWake = -1;
    // The source of stream k beyond 0 at k; -1 where none was made yet.
    std::vector<int32_t> streamSources;
    // The packet being processed: its default source, its stream (-1 for a
    // datagram) and the stream's peer.
    int32_t packetSource = 0;
    int packetStream = -1;
    IpEndpointName packetFar;

    // The sources by id, 0 the default one, and the ids of the named ones by
    // the text that named them, 1.1 and 2.0 apart. Touched only by the
    // receive loop's thread.
    std::unordered_map<int32_t, Source> sources{{0, Source{}}};
    std::unordered_map<std::string, int32_t> sourceIds, version2SourceIds;
    // When the datagram being processed arrived, a session time, while one
    // is; touched only by the thread that processes datagrams.
    TuioTime arrivalTime;
    bool inDatagram = false;
    // The arrival of the datagram being processed; now for a bundle or a
    // message handed over by itself.
    TuioTime arrival() const;
    int32_t nextSourceId = 1;
    const std::chrono::steady_clock::duration sourceSilence;  // before a silent source may be forgotten
    pthread_t receiveThread{};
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

    // Declared last: its stores refer to connected and listenerList.
    std::unique_ptr<Store> store;
};

}  // namespace TUIO

#endif
