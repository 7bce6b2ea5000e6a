#ifndef MAROVIN_TESTS_WINDOW_FRAMESENDER_H
#define MAROVIN_TESTS_WINDOW_FRAMESENDER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ip/UdpSocket.h"
#include "support/TuioPacketBuilder.h"

// Plays the tracker: sends TUIO frames to 127.0.0.1 on a port, each frame one
// bundle of "alive", the "set"s and "fseq" with the next frame number, or a
// TUIO 2.0 bundle of "frm", the components and "alv". A 1.1 tracker with a
// source name begins each bundle with a "source" message.
class FrameSender {
public:
    explicit FrameSender(int port, std::string sourceName = "")
        : socket(IpEndpointName("127.0.0.1", port)), sourceName(std::move(sourceName)) {}

    void sendObjects(const std::vector<int32_t>& alive, const std::vector<tuiotest::ObjectSet>& sets) {
        send(tuiotest::objectProfile, alive, sets);
    }
    void sendCursors(const std::vector<int32_t>& alive, const std::vector<tuiotest::CursorSet>& sets) {
        send(tuiotest::cursorProfile, alive, sets);
    }
    void sendBlobs(const std::vector<int32_t>& alive, const std::vector<tuiotest::BlobSet>& sets) {
        send(tuiotest::blobProfile, alive, sets);
    }
    void sendVersion2(const std::vector<tuiotest::Component>& components, const std::vector<int32_t>& alive,
                      const char* source) {
        send(tuiotest::version2Frame(++frame, components, alive, source));
    }

private:
    template <class Set>
    void send(const char* profile, const std::vector<int32_t>& alive, const std::vector<Set>& sets) {
        tuiotest::TuioPacketBuilder builder;
        builder.beginBundle();
        if (!sourceName.empty()) builder.source(profile, sourceName.c_str());
        builder.alive(profile, alive);
        for (const Set& values : sets) builder.set(values);
        send(builder.fseq(profile, ++frame).endBundle().bytes());
    }
    void send(const std::vector<char>& datagram) { socket.Send(datagram.data(), datagram.size()); }

    UdpTransmitSocket socket;
    std::string sourceName;
    int32_t frame = 0;
};

#endif
