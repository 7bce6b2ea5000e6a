#ifndef MAROVIN_BENCH_RECORDEDFRAMES_H
#define MAROVIN_BENCH_RECORDEDFRAMES_H

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// The datagrams of one frame, as the library's sender put them on the wire.
using RecordedFrame = std::vector<std::string>;

// Frames of a LoadScene of the given objects and cursors, every entity
// moving in every frame after the first (which adds them), sent by a
// TuioServer of the given datagram size and recorded once, so that a
// program and its floor receive the very same bytes.
std::vector<RecordedFrame> recordFrames(int objects, int cursors, int frames, int datagramBytes);

// Datagrams in all the frames.
std::size_t datagramCount(const std::vector<RecordedFrame>& frames);

// Sends recorded frames to ports on 127.0.0.1 at a steady pace: each frame's
// datagrams back to back to each port in turn, from the calling thread.
class FramePlayer {
public:
    FramePlayer();
    ~FramePlayer();
    FramePlayer(const FramePlayer&) = delete;
    FramePlayer& operator=(const FramePlayer&) = delete;

    // Returns the seconds the frames took.
    double play(const std::vector<RecordedFrame>& frames, const std::vector<int>& ports, double framesPerSecond);

private:
    int fd;
};

// A UDP port on 127.0.0.1 that a thread of its own reads and counts, as a
// receiver that keeps up would.
class DrainedPort {
public:
    DrainedPort();
    ~DrainedPort();
    DrainedPort(const DrainedPort&) = delete;
    DrainedPort& operator=(const DrainedPort&) = delete;

    int port() const { return number; }
    int64_t datagrams() const { return received; }

private:
    int fd = -1;
    int number = 0;
    std::atomic<bool> reading{true};
    std::atomic<int64_t> received{0};
    std::thread reader;
};

#endif
