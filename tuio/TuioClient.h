#ifndef TUIO_TUIOCLIENT_H
#define TUIO_TUIOCLIENT_H

#include <pthread.h>

#include <cstdint>
#include <list>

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
    // connect does nothing.
    explicit TuioClient(int port);
    virtual ~TuioClient();

    // false: receive on a thread of the client's own and return at once;
    // true: run the receive loop in the calling thread until disconnect.
    void connect(bool blocking);
    // Stops receiving and deletes every tracked entity, without callbacks.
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

protected:
    void ProcessBundle(const osc::ReceivedBundle& bundle, const IpEndpointName& remoteEndpoint);
    void ProcessMessage(const osc::ReceivedMessage& message, const IpEndpointName& remoteEndpoint);

    // The private part is the implementation's own.
};

}  // namespace TUIO

#endif
