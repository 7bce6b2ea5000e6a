#include "tools/feed/FeedScene.h"

#include <cmath>

using TUIO::TuioBlob;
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

// A blob's place, angle and size at a time.
struct BlobShape {
    Point centre;
    float angle, width, height, area;
};

// A slow Lissajous figure over the middle 70 % of the surface, each blob a
// step further along it; a turn in about 12 seconds; width and height of
// 0.06 to 0.18 and 0.04 to 0.12, breathing at periods of 4 and 5 seconds.
BlobShape blobShape(int index, int count, double t) {
    double phase = 2 * pi * index / count;
    double x = 0.5 + 0.35 * std::sin(2 * pi * t / 40 + phase);
    double y = 0.5 + 0.35 * std::cos(2 * pi * t / 30 + phase);
    double angle = std::fmod(2 * pi * t / 12 + phase, 2 * pi);
    double width = 0.12 + 0.06 * std::sin(2 * pi * t / 4 + phase);
    double height = 0.08 + 0.04 * std::sin(2 * pi * t / 5 + phase + 1);
    // The area of the ellipse that the width and height span.
    double area = pi / 4 * width * height;
    return BlobShape{Point{static_cast<float>(x), static_cast<float>(y)}, static_cast<float>(angle),
                     static_cast<float>(width), static_cast<float>(height), static_cast<float>(area)};
}

}  // namespace

FeedScene::FeedScene(TUIO::TuioServer& server, int objectCount, int touchCount, int blobCount)
    : server(server), objects(objectCount, nullptr), touches(touchCount, nullptr), blobs(blobCount, nullptr) {}

// The server leaves registered entities to whoever registered them.
FeedScene::~FeedScene() {
    for (TuioObject* object : objects)
        if (object != nullptr) server.removeTuioObject(object);
    for (TuioCursor* touch : touches)
        if (touch != nullptr) server.removeTuioCursor(touch);
    for (TuioBlob* blob : blobs)
        if (blob != nullptr) server.removeTuioBlob(blob);
}

void FeedScene::advance(TuioTime time) {
    double t = seconds(time);
    server.initFrame(time);
    for (int i = 0; i < int(objects.size()); ++i) moveObject(i, t);
    for (int i = 0; i < int(touches.size()); ++i) moveTouch(i, t);
    for (int i = 0; i < int(blobs.size()); ++i) moveBlob(i, t);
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

void FeedScene::moveBlob(int index, double t) {
    BlobShape b = blobShape(index, int(blobs.size()), t);
    TuioBlob*& blob = blobs[index];
    if (blob == nullptr)
        blob = server.addTuioBlob(b.centre.x, b.centre.y, b.angle, b.width, b.height, b.area);
    else
        server.updateTuioBlob(blob, b.centre.x, b.centre.y, b.angle, b.width, b.height, b.area);
}
