#ifndef MAROVIN_TOOLS_FEED_FEEDSCENE_H
#define MAROVIN_TOOLS_FEED_FEEDSCENE_H

#include <vector>

#include "tuio/TuioServer.h"
#include "tuio/TuioTime.h"

// A living scene for a TUIO sender. Tagged objects glide along ellipses
// around the middle of the surface and turn as they go; touch points trace
// curves in lanes of their own, and each touches down and lifts off again
// every few seconds, the lanes out of step, so that additions, removals and
// cursor-id reuse all happen. Blobs drift slowly over the whole surface,
// turn, and breathe: their width and height swell and shrink out of step.
// Where everything is depends on the time alone, so the scene plays the same
// whatever the frame rate.
class FeedScene {
public:
    // A touch stays down this long in every cycle, and up for the rest.
    static constexpr double touchCycleSeconds = 3;
    static constexpr double touchDownSeconds = 2;

    // The server is borrowed and must outlive the scene. The scene creates
    // its entities through the server and removes them when it goes.
    FeedScene(TUIO::TuioServer& server, int objectCount, int touchCount, int blobCount = 0);
    ~FeedScene();
    FeedScene(const FeedScene&) = delete;
    FeedScene& operator=(const FeedScene&) = delete;

    // One frame at the given session time: opens it, moves the objects,
    // touches down, moves or lifts each touch, and commits it.
    void advance(TUIO::TuioTime time);

private:
    void moveObject(int index, double seconds);
    void moveTouch(int index, double seconds);
    void moveBlob(int index, double seconds);

    TUIO::TuioServer& server;
    std::vector<TUIO::TuioObject*> objects;  // null until the first frame
    std::vector<TUIO::TuioCursor*> touches;  // null while lifted
    std::vector<TUIO::TuioBlob*> blobs;      // null until the first frame
};

#endif
