#ifndef MAROVIN_TESTS_WINDOW_FRAMESENDER_H
#define MAROVIN_TESTS_WINDOW_FRAMESENDER_H

#include <cstdint>
#include <vector>

#include "ip/UdpSocket.h"
#include "support/TuioPacketBuilder.h"

// Plays the tracker: sends TUIO frames to 127.0.0.1 on a port, each frame one
// bundle of "alive", the "set"s and "fseq" with the next frame number, or a
// TUIO 2.0 bundle of "frm", the components and "alv".
class FrameSender {
public:
    explicit FrameSender(int port) : socket(IpEndpointName("127.0.0.1", port)) {}

    void sendObjects(const std::vector<int32_t>& alive, const std::vector<tuiotest::ObjectSet>& sets) {
        send(tuiotest::objectFrame(++frame, alive, sets));
    }
    void sendCursors(const std::vector<int32_t>& alive, const std::vector<tuiotest::CursorSet>& sets) {
        send(tuiotest::cursorFrame(++frame, alive, sets));
    }
    void sendBlobs(const std::vector<int32_t>& alive, const std::vector<tuiotest::BlobSet>& sets) {
        send(tuiotest::blobFrame(++frame, alive, sets));
    }
    void sendVersion2(const std::vector<tuiotest::Component>& components, const std::vector<int32_t>& alive,
                      const char* source) {
        send(tuiotest::version2Frame(++frame, components, alive, source));
    }

private:
    void send(const std::vector<char>& datagram) { socket.Send(datagram.data(), datagram.size()); }

    UdpTransmitSocket socket;
    int32_t frame = 0;
};

#endif
