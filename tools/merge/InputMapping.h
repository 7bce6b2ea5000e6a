#ifndef MAROVIN_TOOLS_MERGE_INPUTMAPPING_H
#define MAROVIN_TOOLS_MERGE_INPUTMAPPING_H

#include "tools/merge/MergeOptions.h"
#include "tools/merge/RectangleMapping.h"

// Maps what an input tracks onto the output: first its calibration, which
// mirrors the input's unit square (x: left and right swap, y: top and bottom)
// and then turns it clockwise on screen about its centre by whole quarter
// turns, as a camera mounted upside down or sideways needs; then its
// rectangle. The calibration moves positions and velocities with the
// square; angles turn with it (a mirror reflects them), a mirror reverses
// rotation, and speeds, motion accelerations and a blob's width and height
// along its own axes stay as they are. The rectangle then scales them as
// RectangleMapping says, a blob's axes at its calibrated angle.
class InputMapping {
public:
    struct Point {
        float x, y;
    };

    explicit InputMapping(const MergeCalibration& calibration = {}, const MergeRectangle& area = {})
        : calibration(calibration), rectangle(area) {}

    Point position(float x, float y) const;
    Point velocity(float xSpeed, float ySpeed) const;
    // In radians, from 0 up to a whole turn.
    float angle(float angle) const;
    // A rotation speed or acceleration.
    float rotation(float rotation) const;
    float motionAccel(float accel, float xSpeed, float ySpeed) const;
    // angle: the blob's, as the input sent it.
    float width(float width, float angle) const;
    float height(float height, float angle) const;
    float blobArea(float area) const { return rectangle.blobArea(area); }

private:
    // The calibration alone: a point of the unit square, or a vector.
    Point calibrated(Point p, bool isPosition) const;

    MergeCalibration calibration;
    RectangleMapping rectangle;
};

#endif
