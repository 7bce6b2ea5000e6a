#include "tools/FeedScene.h"

#include <cmath>

using TUIO::TuioCursor;
using TUIO::TuioObject;
using TUIO::TuioTime;

namespace {

const double pi = 3.141592653589793;

struct Point {
    float x, y;
};

double seconds(TuioTime time) { return time.getSeconds() + time.getMicroseconds() / 1e6; }

// Three rings, 0.15 apart: squares of the viewer on neighbouring rings never
// touch. The objects of one ring are spread evenly over it and go round
// together, so they keep their distance too, as long as the ring has room.
Point objectPosition(int index, int count, double t) {
    const double radii[] = {0.10, 0.25, 0.40};
    int ring = index % 3;
    int onRing = (count - ring + 2) / 3;
    double turnsPerSecond = (ring % 2 == 0 ? 1 : -1) * (0.05 + 0.02 * ring);
    double phase = 2 * pi * (index / 3) / onRing + ring;
    double a = 2 * pi * turnsPerSecond * t + phase;
    double x = 0.5 + radii[ring] * std::cos(a);
    double y = 0.5 + radii[ring] * std::sin(a);
    return Point{static_cast<float>(x), static_cast<float>(y)};
}

// Radians in [0, 2π), turning at a quarter to half a turn per second.
float objectAngle(int index, double t) {
    double turnsPerSecond = 0.25 + 0.05 * (index % 6);
    return static_cast<float>(std::fmod(2 * pi * turnsPerSecond * t, 2 * pi));
}

// A figure of eight in a lane of its own across the surface.
Point touchPosition(int index, int count, double t) {
    double laneX = (index + 0.5) / count;
    double halfWidth = 0.4 / count;
    double a = 2 * pi * t / 2.5 + index;
    double x = laneX + halfWidth * std::sin(a);
    double y = 0.5 + 0.2 * std::sin(2 * a);
    return Point{static_cast<float>(x), static_cast<float>(y)};
}

// Touch i is down for the first part of its cycle; the cycles are spread
// evenly, so some touch lands or lifts every cycle / count seconds.
bool touchIsDown(int index, int count, double t) {
    double offset = FeedScene::touchCycleSeconds * index / count;
    double phase = std::fmod(t + offset, FeedScene::touchCycleSeconds);
    if (phase < 0) phase += FeedScene::touchCycleSeconds;
    return phase < FeedScene::touchDownSeconds;
}

}  // namespace

FeedScene::FeedScene(TUIO::TuioServer& server, int objectCount, int touchCount)
    : server(server), objects(objectCount, nullptr), touches(touchCount, nullptr) {}

// The server leaves registered entities to whoever registered them.
FeedScene::~FeedScene() {
    for (TuioObject* object : objects)
        if (object != nullptr) server.removeTuioObject(object);
    for (TuioCursor* touch : touches)
        if (touch != nullptr) server.removeTuioCursor(touch);
}

void FeedScene::advance(TuioTime time) {
    double t = seconds(time);
    server.initFrame(time);
    for (int i = 0; i < int(objects.size()); ++i) moveObject(i, t);
    for (int i = 0; i < int(touches.size()); ++i) moveTouch(i, t);
    server.commitFrame();
}

void FeedScene::moveObject(int index, double t) {
    Point p = objectPosition(index, int(objects.size()), t);
    float angle = objectAngle(index, t);
    TuioObject*& object = objects[index];
    if (object == nullptr)
        object = server.addTuioObject(index, p.x, p.y, angle);
    else
        server.updateTuioObject(object, p.x, p.y, angle);
}

void FeedScene::moveTouch(int index, double t) {
    int count = int(touches.size());
    TuioCursor*& touch = touches[index];
    bool down = touchIsDown(index, count, t);
    if (!down) {
        // The server deletes or keeps the cursor; either way it is no longer ours to use.
        if (touch != nullptr) server.removeTuioCursor(touch);
        touch = nullptr;
        return;
    }
    Point p = touchPosition(index, count, t);
    if (touch == nullptr)
        touch = server.addTuioCursor(p.x, p.y);
    else
        server.updateTuioCursor(touch, p.x, p.y);
}
