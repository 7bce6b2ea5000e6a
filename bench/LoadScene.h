#ifndef MAROVIN_BENCH_LOADSCENE_H
#define MAROVIN_BENCH_LOADSCENE_H

#include <cstdint>
#include <vector>

#include "tuio/TuioServer.h"

// Frames for load runs: a fixed set of objects and cursors, all of which move
// in every frame, so that each committed frame sends one cursor bundle and one
// object bundle, each with a set message per entity. The first object's angle
// is the frame's index, so a receiver can tell which frame it is looking at.
class LoadScene {
public:
    // The sender is borrowed and must outlive the scene. The scene removes
    // the entities it created through the sender when it goes.
    LoadScene(TUIO::TuioServer& sender, int objectCount, int cursorCount);
    ~LoadScene();
    LoadScene(const LoadScene&) = delete;
    LoadScene& operator=(const LoadScene&) = delete;

    // Opens frame index and registers its changes, without sending them: index
    // 0 adds every entity, each later one moves them all. Every frame gets a
    // time of its own (one millisecond per index), whatever the pace at which
    // frames are sent.
    void prepare(int32_t index);
    // prepare, then commit: sends the frame.
    void frame(int32_t index);

    // The session id of the object whose angle carries the frame index; -1
    // before frame 0.
    int32_t markerSessionID() const;

private:
    TUIO::TuioServer& sender;
    int objectCount;
    int cursorCount;
    std::vector<TUIO::TuioObject*> objects;  // the sender's
    std::vector<TUIO::TuioCursor*> cursors;  // the sender's
};

#endif
