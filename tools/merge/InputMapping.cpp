#include "tools/merge/InputMapping.h"

#include <cmath>

namespace {

const double turn = 2 * M_PI;

}  // namespace

// A position's mirror is taken about the square's middle (x to 1 - x), a
// vector's about the origin (x to -x); a quarter turn clockwise with y
// growing downwards takes (x, y) to (1 - y, x), or (-y, x) for a vector.
InputMapping::Point InputMapping::calibrated(Point p, bool isPosition) const {
    const float one = isPosition ? 1.0f : 0.0f;
    if (calibration.mirrorX) p.x = one - p.x;
    if (calibration.mirrorY) p.y = one - p.y;
    for (int i = 0; i < calibration.quarterTurns; ++i) p = {one - p.y, p.x};
    return p;
}

InputMapping::Point InputMapping::position(float x, float y) const {
    Point p = calibrated({x, y}, true);
    return {rectangle.x(p.x), rectangle.y(p.y)};
}

InputMapping::Point InputMapping::velocity(float xSpeed, float ySpeed) const {
    Point v = calibrated({xSpeed, ySpeed}, false);
    return {rectangle.xSpeed(v.x), rectangle.ySpeed(v.y)};
}

// The direction (cos a, sin a) mirrored in x is that of pi - a, in y that of
// -a; a quarter turn adds a quarter of a whole one.
float InputMapping::angle(float angle) const {
    double a = angle;
    if (calibration.mirrorX) a = M_PI - a;
    if (calibration.mirrorY) a = -a;
    a = std::fmod(a + calibration.quarterTurns * turn / 4, turn);
    if (a < 0) a += turn;
    // Just below a whole turn may round up to it as a float.
    auto rounded = static_cast<float>(a);
    return rounded < static_cast<float>(turn) ? rounded : 0.0f;
}

float InputMapping::rotation(float rotation) const {
    return calibration.mirrorX != calibration.mirrorY ? -rotation : rotation;
}

// The calibration keeps the length of every vector, so the acceleration is
// the rectangle's scaling of the calibrated velocity.
float InputMapping::motionAccel(float accel, float xSpeed, float ySpeed) const {
    Point v = calibrated({xSpeed, ySpeed}, false);
    return rectangle.motionAccel(accel, v.x, v.y);
}

float InputMapping::width(float width, float angle) const { return rectangle.width(width, this->angle(angle)); }

float InputMapping::height(float height, float angle) const { return rectangle.height(height, this->angle(angle)); }
