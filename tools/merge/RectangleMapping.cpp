/*
 * Scales sizes and motion accelerations by how far the rectangle stretches the direction they lie
 * along, so a square rectangle gives one factor at every angle.
 */
#include "tools/merge/RectangleMapping.h"

#include <cmath>

float RectangleMapping::stretchAlong(float angle) const {
    return std::hypot(std::cos(angle) * rectangle.width, std::sin(angle) * rectangle.height);
}

float RectangleMapping::motionAccel(float accel, float xSpeed, float ySpeed) const {
    float speed = std::hypot(xSpeed, ySpeed);
    if (speed > 0) return accel * std::hypot(this->xSpeed(xSpeed), this->ySpeed(ySpeed)) / speed;
    // The geometric mean of the two scales: a rectangle 0.5 wide and 0.125 high gives 0.25.
    return accel * std::sqrt(rectangle.width * rectangle.height);
}

float RectangleMapping::width(float width, float angle) const { return width * stretchAlong(angle); }

// The height axis is the width axis turned by a quarter turn.
float RectangleMapping::height(float height, float angle) const {
    return height * stretchAlong(angle + static_cast<float>(M_PI / 2));
}
