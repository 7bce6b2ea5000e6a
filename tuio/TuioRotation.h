#ifndef TUIO_TUIOROTATION_H
#define TUIO_TUIOROTATION_H

#include <cstdint>

#include "TuioContainer.h"

namespace TUIO {

// The rotation rules that objects and blobs share. Angles are in radians,
// rotation speeds in turns per second and rotation accelerations in turns
// per second squared, the units trackers use on the wire.

// Derives the rotation speed and acceleration of a turn from lastAngle to
// angle over dt seconds. The change is taken the short way across 0/2π.
// With dt <= 0 both stay: a division by zero would only give infinities.
inline void deriveRotation(float lastAngle, float angle, float dt, float& rotationSpeed, float& rotationAccel) {
    if (dt <= 0) return;
    constexpr double pi = 3.141592653589793;
    double change = double(angle) - lastAngle;
    if (change > 1.5 * pi)
        change -= 2 * pi;
    else if (change < -1.5 * pi)
        change += 2 * pi;
    float lastRotationSpeed = rotationSpeed;
    rotationSpeed = static_cast<float>(change / (2 * pi) / dt);
    rotationAccel = (rotationSpeed - lastRotationSpeed) / dt;
}

// An entity whose motion stopped but whose rotation changes is Rotating.
// NaN counts as a change.
inline int32_t rotatingState(int32_t motionState, float rotationAccel) {
    return !(rotationAccel == 0) && motionState == Stopped ? Rotating : motionState;
}

}  // namespace TUIO

#endif
