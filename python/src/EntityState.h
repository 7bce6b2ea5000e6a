#ifndef MAROVIN_PYTHON_ENTITYSTATE_H
#define MAROVIN_PYTHON_ENTITYSTATE_H

#include <cstdint>
#include <string>

#include "tuio/TuioBlob.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioObject.h"

// What Python is given of a tracked entity: a copy of its values at one
// moment, which stays valid after the entity is gone. The names are those of
// the JSON event lines. Positions normalised to 0..1, speeds per second,
// rotation speeds in turns per second, times in session seconds.
struct EntityState {
    int32_t sourceId = 0;
    std::string source;  // name, or name@address; empty for the default source
    int32_t sessionId = 0;
    float x = 0, y = 0;
    float xSpeed = 0, ySpeed = 0, motionSpeed = 0, motionAccel = 0;
    const char* state = "";  // "added", "accelerating", ...; static storage
    double time = 0, startTime = 0;
};

struct ObjectState : EntityState {
    int32_t symbolId = 0;
    float angle = 0, rotationSpeed = 0, rotationAccel = 0;
};

struct CursorState : EntityState {
    int32_t cursorId = 0;
};

struct BlobState : EntityState {
    int32_t blobId = 0;
    float angle = 0, width = 0, height = 0, area = 0, rotationSpeed = 0, rotationAccel = 0;
};

ObjectState stateOf(const TUIO::TuioObject& object);
CursorState stateOf(const TUIO::TuioCursor& cursor);
BlobState stateOf(const TUIO::TuioBlob& blob);

// A session time in seconds.
double secondsOf(TUIO::TuioTime time);

#endif
