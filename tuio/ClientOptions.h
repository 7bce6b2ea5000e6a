#ifndef TUIO_CLIENTOPTIONS_H
#define TUIO_CLIENTOPTIONS_H

namespace TUIO {

class ReportSink;

// How a TuioClient is set up; the defaults are those of TuioClient(port).
struct ClientOptions {
    // The UDP port received on every local address; 0 takes a free one,
    // which getBoundPort tells.
    int port = 3333;
    // false: no socket at all, and no line about one; every datagram comes
    // from the application through TuioClient::processDatagramAt (a capture
    // read from a file, say), and connect does nothing.
    bool listens = true;
    // The receive buffer asked of the system, in bytes: room for the
    // datagrams of a burst (a fast replay, a large frame split into many
    // datagrams) that arrive while the client is still busy with earlier
    // ones. What the system grants is in the statistics; Linux grants twice
    // what is asked for its own bookkeeping, at most twice
    // net.core.rmem_max. 0 keeps the system's default.
    int receiveBufferBytes = 4 << 20;
    // Where the client's own lines go; null: the process's sink
    // (ReportSink::processSink). Borrowed; outlives the client.
    ReportSink* reports = nullptr;
    // The path points that the entities of one profile of one source may keep
    // together, at least 1. Beyond them, each entity that moves keeps only
    // its share of them (its most recent points, the last one always), with
    // a line when that begins: a sender that makes thousands of entities
    // move cannot make each keep TuioContainer::getMaxPathLength() points.
    // A point costs about 48 bytes: 1 Mi points are about 50 MB.
    int maxPathPointsPerSource = 1 << 20;
    // A named source that has sent nothing for this many seconds and tracks
    // nothing is forgotten once a new source needs its place among the
    // TuioClient::maxSources kept.
    double silentSourceSeconds = 10;
};

}  // namespace TUIO

#endif
