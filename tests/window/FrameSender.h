#ifndef MAROVIN_TESTS_WINDOW_FRAMESENDER_H
#define MAROVIN_TESTS_WINDOW_FRAMESENDER_H

#include <cstdint>
#include <vector>

#include "ip/UdpSocket.h"

// One "set" of the object profile: positions normalised, angle in radians.
struct ObjectSet {
    int32_t session, symbol;
    float x, y, angle;
    float xSpeed = 0, ySpeed = 0, rotationSpeed = 0, motionAccel = 0, rotationAccel = 0;
};

// One "set" of the cursor profile.
struct CursorSet {
    int32_t session;
    float x, y;
    float xSpeed = 0, ySpeed = 0, motionAccel = 0;
};

// Plays the tracker: sends TUIO frames to 127.0.0.1 on a port, each frame one
// bundle of "alive", the "set"s and "fseq" with the next frame number.
class FrameSender {
public:
    explicit FrameSender(int port);

    void sendObjects(const std::vector<int32_t>& alive, const std::vector<ObjectSet>& sets);
    void sendCursors(const std::vector<int32_t>& alive, const std::vector<CursorSet>& sets);

private:
    UdpTransmitSocket socket;
    int32_t frame = 0;
};

#endif
