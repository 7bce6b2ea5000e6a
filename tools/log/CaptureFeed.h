#ifndef MAROVIN_TOOLS_LOG_CAPTUREFEED_H
#define MAROVIN_TOOLS_LOG_CAPTUREFEED_H

#include <cstdint>
#include <string>

#include "tools/datagram/PcapDatagramReader.h"
#include "tuio/TuioTime.h"

namespace TUIO {
class TuioClient;
}

// The datagrams of a capture to one UDP port, handed to a client as if its
// socket had received them, as fast as they can be read: each arrives at its
// recorded time since the first one (a session time, so that the session
// begins with the capture) from its recorded sender. A time before the one
// of the datagram before it, as a capture merged from several may hold,
// counts as that one.
class CaptureFeed {
public:
    // port: the destination port of the datagrams read; 0 for the capture's
    // most common one. Throws std::runtime_error with the words of the line
    // to show (after the program's name) for a file that cannot be read, or
    // that holds no datagram to the port.
    CaptureFeed(const std::string& path, int port);

    int port() const { return chosenPort; }
    // Reads up to the next datagram to the port; false at the end of the
    // file or at damage.
    bool next();
    // The datagram next found, as a session time.
    TUIO::TuioTime arrival() const { return arrivalTime; }
    // Hands the datagram next found to the client.
    void handTo(TUIO::TuioClient& client) const;
    // After next returned false: the words for the file's damage ("F is
    // damaged after packet N: ..."), or nothing when it ended whole.
    const std::string& damage() const { return damageText; }

private:
    std::string path;
    PcapDatagramReader reader;
    int chosenPort;
    CapturedDatagram datagram{};
    int64_t firstNs = 0, latestNs = 0;
    bool started = false;
    TUIO::TuioTime arrivalTime;
    std::string damageText;
};

#endif
