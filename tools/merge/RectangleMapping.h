#ifndef MAROVIN_TOOLS_MERGE_RECTANGLEMAPPING_H
#define MAROVIN_TOOLS_MERGE_RECTANGLEMAPPING_H

#include "tools/merge/MergeOptions.h"

// Maps an input's unit square into a rectangle of the output's: positions
// move into it, velocities and sizes scale with its width and height, angles
// and rotation stay as they are. A blob's width and height lie along its own
// axes, so each scales by how much the rectangle stretches along that axis
// at the blob's angle; the area scales by the rectangle's area.
class RectangleMapping {
public:
    explicit RectangleMapping(const MergeRectangle& area = {}) : rectangle(area) {}

    float x(float x) const { return rectangle.x + x * rectangle.width; }
    float y(float y) const { return rectangle.y + y * rectangle.height; }
    float xSpeed(float xSpeed) const { return xSpeed * rectangle.width; }
    float ySpeed(float ySpeed) const { return ySpeed * rectangle.height; }
    // Motion acceleration is a change of speed: it scales as the speed of
    // the given velocity does, or by the mean scale when there is none.
    float motionAccel(float accel, float xSpeed, float ySpeed) const;
    float width(float width, float angle) const;
    float height(float height, float angle) const;
    float blobArea(float area) const { return area * rectangle.width * rectangle.height; }

private:
    // How much a unit vector at the angle grows in the rectangle.
    float stretchAlong(float angle) const;

    MergeRectangle rectangle;
};

#endif
