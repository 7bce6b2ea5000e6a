#ifndef TUIO_STREAMSENDER_H
#define TUIO_STREAMSENDER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "TuioEndpoint.h"

namespace TUIO {

class ReportSink;

// Sends whole OSC packets over a stream endpoint: to the peer of tcp:// or
// ws://, connecting again after a loss as a StreamReceiver does, or to
// every receiver that connects to tcp-listen:// (at most 64 at once).
//
// send never waits: each receiver has a queue of its own that a thread of
// the sender's writes as the receiver reads, so that no receiver holds up
// the caller or another receiver. A receiver is given whole packets only.
// Every receiver that connects first gets the complete state, when the
// sender was given a way to write it; one that has fallen more than a
// second behind (or has 16 MB waiting) gets the complete state in place of
// what waits for it, or without a way to write the state simply loses it,
// and so what a receiver that never reads costs stays bounded.
class StreamSender {
public:
    using Emit = std::function<void(const char* data, std::size_t size)>;
    // Writes the current complete state: calls taken once it holds what
    // guards the state (the lock around the caller's send calls), then emit
    // for every packet of the state, in order, before it lets go. A packet
    // sent before taken is part of the state and one sent after it follows
    // the state. Called on the sender's thread.
    using StateWriter = std::function<void(const std::function<void()>& taken, const Emit& emit)>;

    struct Counts {
        uint64_t packets = 0;         // handed to send
        uint64_t bytes = 0;           // in those packets
        uint64_t backlogsDropped = 0; // receivers' queues given up for being behind
        std::size_t receivers = 0;    // connected now
    };

    // Listens, or resolves the host and begins to connect; its lines go to
    // reports (borrowed; null: the process's sink, ReportSink::processSink).
    // Throws std::runtime_error with the line to show when the host does
    // not resolve or the port cannot be listened on, and
    // std::invalid_argument for a UDP endpoint.
    explicit StreamSender(const TuioEndpoint& to, StateWriter state = {}, ReportSink* reports = nullptr);
    // Gives the receivers up to a second for what waits for them, then closes.
    ~StreamSender();
    StreamSender(const StreamSender&) = delete;
    StreamSender& operator=(const StreamSender&) = delete;

    // Queues the packet for every connected receiver; from any thread.
    void send(const char* data, std::size_t size);

    // The endpoint as bound: a listening one with port 0 names its port.
    const TuioEndpoint& getEndpoint() const;
    Counts getCounts() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace TUIO

#endif
