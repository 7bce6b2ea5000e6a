#ifndef TUIO_STREAMRECEIVER_H
#define TUIO_STREAMRECEIVER_H

#include <cstddef>
#include <memory>

#include "TuioEndpoint.h"

#include "ip/IpEndpointName.h"

namespace TUIO {

class ReportSink;

// Receives whole OSC packets over a stream endpoint (tcp://, tcp-listen://
// or ws://), driven by the caller's own loop: descriptor() becomes readable
// when something is to be done, and receive() does it without blocking.
//
// A connecting endpoint connects, and connects again after a loss or a
// failed try, with a pause growing from 0.1 s to 5 s (0.1 s again once a
// connection has stayed open for a second). A listening endpoint accepts
// up to 64 peers at once, each a stream of its own, numbered from 0 with
// the lowest number free when it arrives; a connecting endpoint's one
// stream is 0. A stream that does not frame (a size beyond 65 536 bytes, a
// broken SLIP escape, a WebSocket frame the protocol forbids) is closed;
// a WebSocket's text messages are skipped. Every arrival, loss and
// failure is one line to the report sink that begins with the endpoint.
class StreamReceiver {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // A stream began: a peer connected, or the connection was made.
        virtual void streamOpened(int stream, const IpEndpointName& far) = 0;
        // One whole packet of the stream, from far (the peer) to near (this
        // end); the bytes are valid during the call.
        virtual void streamPacket(int stream, const char* data, std::size_t size, const IpEndpointName& far,
                                  const IpEndpointName& near) = 0;
        // The stream ended; the next peer may be given its number.
        virtual void streamClosed(int stream) = 0;
    };

    // Listens, or resolves the host and begins to connect; its lines go to
    // reports (borrowed; null: the process's sink, ReportSink::processSink).
    // Throws std::runtime_error with the line to show when the host does
    // not resolve or the port cannot be listened on, and
    // std::invalid_argument for a UDP endpoint.
    explicit StreamReceiver(const TuioEndpoint& from, ReportSink* reports = nullptr);
    ~StreamReceiver();
    StreamReceiver(const StreamReceiver&) = delete;
    StreamReceiver& operator=(const StreamReceiver&) = delete;

    // For poll: readable while something is to be done.
    int descriptor() const;
    // The endpoint as bound: a listening one with port 0 names its port.
    const TuioEndpoint& getEndpoint() const;

    // Does what is due, calling the listener for each packet in order,
    // after waiting at most timeoutMs for the first thing to do (0: not at
    // all, -1: without limit).
    void receive(Listener& listener, int timeoutMs = 0);

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace TUIO

#endif
