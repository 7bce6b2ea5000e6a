#ifndef TUIO_TUIOBLOB_H
#define TUIO_TUIOBLOB_H

#include "TuioContainer.h"
#include "TuioRotation.h"

namespace TUIO {

// An untagged blob: a region with an angle in radians, a width and a height
// along its own axes and an area, all normalised to the surface. Moves and
// turns as objects do (rotation in turns per second). Its blob id is a small
// number handed out by whoever numbers the blobs and reused, like a cursor id.
class TuioBlob : public TuioContainer {
public:
    TuioBlob(long si, int bi, float xp, float yp, float a, float w, float h, float f)
        : TuioContainer(si, xp, yp), blobId(bi), angle(a), width(w), height(h), area(f) {}
    TuioBlob(TuioTime ttime, long si, int bi, float xp, float yp, float a, float w, float h, float f)
        : TuioContainer(ttime, si, xp, yp), blobId(bi), angle(a), width(w), height(h), area(f) {}

    using TuioContainer::update;

    // Moves, turns and resizes at ttime, deriving motion and rotation from
    // the last path point.
    void update(TuioTime ttime, float xp, float yp, float a, float w, float h, float f) {
        TuioPoint last = path.back();
        TuioContainer::update(ttime, xp, yp);
        float lastAngle = angle;
        angle = a;
        deriveRotation(lastAngle, a, intervalSince(last), rotationSpeed, rotationAccel);
        resize(w, h, f);
        trackingState = rotatingState(trackingState, rotationAccel);
    }

    // Moves, turns and resizes at ttime with the motion and rotation values given.
    void update(TuioTime ttime, float xp, float yp, float a, float w, float h, float f, float xs, float ys,
                float rs, float ma, float ra) {
        TuioContainer::update(ttime, xp, yp, xs, ys, ma);
        angle = a;
        rotationSpeed = rs;
        rotationAccel = ra;
        resize(w, h, f);
        trackingState = rotatingState(trackingState, rotationAccel);
    }

    // As above without a new time.
    void update(float xp, float yp, float a, float w, float h, float f, float xs, float ys, float rs, float ma,
                float ra) {
        TuioContainer::update(xp, yp, xs, ys, ma);
        angle = a;
        rotationSpeed = rs;
        rotationAccel = ra;
        resize(w, h, f);
        trackingState = rotatingState(trackingState, rotationAccel);
    }

    // Stands still with the same angle and size at ttime.
    void stop(TuioTime ttime) override { update(ttime, xPos, yPos, angle, width, height, area); }

    bool isMoving() const override {
        return trackingState == Accelerating || trackingState == Decelerating || trackingState == Rotating;
    }

    int32_t getBlobID() const { return blobId; }
    float getAngle() const { return angle; }
    float getWidth() const { return width; }
    float getHeight() const { return height; }
    float getArea() const { return area; }
    float getRotationSpeed() const { return rotationSpeed; }
    float getRotationAccel() const { return rotationAccel; }

protected:
    void resize(float w, float h, float f) {
        width = w;
        height = h;
        area = f;
    }

    int32_t blobId;
    float angle;
    float width;
    float height;
    float area;
    float rotationSpeed = 0;
    float rotationAccel = 0;
};

}  // namespace TUIO

#endif
