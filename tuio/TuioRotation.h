#ifndef TUIO_TUIOROTATION_H
#define TUIO_TUIOROTATION_H

#include <cstdint>

#include "TuioContainer.h"

namespace TUIO {

// The orientation of an entity that turns: an angle in radians, a rotation
// speed in turns per second and a rotation acceleration in turns per second
// squared, the units trackers use on the wire. A value type shared by
// objects and blobs.
class TuioRotation {
public:
    explicit TuioRotation(float a) : angle(a) {}

    // Turns to a over dt seconds and derives speed and acceleration; the
    // change is taken the short way across 0/2π. With dt <= 0 only the
    // angle changes: a division by zero would only give infinities.
    void turnTo(float a, float dt) {
        float lastAngle = angle;
        float lastRotationSpeed = rotationSpeed;
        angle = a;
        if (dt <= 0) return;
        double change = double(a) - lastAngle;
        if (change > 1.5 * pi)
            change -= 2 * pi;
        else if (change < -1.5 * pi)
            change += 2 * pi;
        rotationSpeed = static_cast<float>(change / (2 * pi) / dt);
        rotationAccel = (rotationSpeed - lastRotationSpeed) / dt;
    }

    // Takes the angle and rotation values as given.
    void set(float a, float rs, float ra) {
        angle = a;
        rotationSpeed = rs;
        rotationAccel = ra;
    }

    // An entity whose motion stopped but whose rotation changes is Rotating.
    // NaN counts as a change.
    int32_t stateWith(int32_t motionState) const {
        return !(rotationAccel == 0) && motionState == Stopped ? Rotating : motionState;
    }

    float getAngle() const { return angle; }
    float getRotationSpeed() const { return rotationSpeed; }
    float getRotationAccel() const { return rotationAccel; }

private:
    static constexpr double pi = 3.141592653589793;

    float angle;
    float rotationSpeed = 0;
    float rotationAccel = 0;
};

}  // namespace TUIO

#endif
