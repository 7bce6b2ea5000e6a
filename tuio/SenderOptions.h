#ifndef TUIO_SENDEROPTIONS_H
#define TUIO_SENDEROPTIONS_H

#include <string>

#include "TuioVersion.h"

namespace TUIO {

class ReportSink;

// How a TuioServer is set up; the defaults are those of TuioServer(host,
// port) to 127.0.0.1 port 3333.
struct SenderOptions {
    // The receiver: a host name or dotted IPv4 address, and its UDP port.
    std::string host = "127.0.0.1";
    int port = 3333;
    // The packet buffer in bytes, clamped to 576..65507 (the largest UDP
    // payload over IPv4).
    int packetBytes = 1500;
    // The name every bundle carries in its source message, from the very
    // first (as setSourceName gives it); empty: no source message.
    std::string sourceName;
    // The version it sends: TUIO 1.1, or TUIO 2.0, one bundle per frame of
    // every profile's components (see TuioServer).
    TuioVersion version = TuioVersion::v1;
    // Where the sender's own lines go, its verbose lines among them; null:
    // the process's sink (ReportSink::processSink). Borrowed; outlives the
    // sender.
    ReportSink* reports = nullptr;
};

}  // namespace TUIO

#endif
