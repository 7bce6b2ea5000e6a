#ifndef TUIO_TUIOOBJECT_H
#define TUIO_TUIOOBJECT_H

#include <string>

#include "TuioContainer.h"
#include "TuioRotation.h"

namespace TUIO {

// A tagged object: a marker with a symbol id and an angle in radians.
// Rotation speed is in turns per second, rotation acceleration in turns per
// second squared, the unit trackers use on the wire.
//
// A TUIO 2.0 token may come with its symbol's content: the kind of symbol
// it is (its group, such as "fidtrk/18" or "qr/url") and what it encodes.
class TuioObject : public TuioContainer {
public:
    TuioObject(long si, int sym, float xp, float yp, float a)
        : TuioContainer(si, xp, yp), symbolId(sym), angle(a) {}
    TuioObject(TuioTime ttime, long si, int sym, float xp, float yp, float a)
        : TuioContainer(ttime, si, xp, yp), symbolId(sym), angle(a) {}

    using TuioContainer::update;

    // Moves and turns at ttime, deriving motion and rotation from the last
    // path point. The angle change is taken the short way across 0/2π.
    void update(TuioTime ttime, float xp, float yp, float a) {
        TuioPoint last = path.back();
        TuioContainer::update(ttime, xp, yp);
        float lastAngle = angle;
        angle = a;
        deriveRotation(lastAngle, a, intervalSince(last), rotationSpeed, rotationAccel);
        trackingState = rotatingState(trackingState, rotationAccel);
    }

    // Moves and turns at ttime with the motion and rotation values given.
    void update(TuioTime ttime, float xp, float yp, float a, float xs, float ys, float rs, float ma, float ra) {
        TuioContainer::update(ttime, xp, yp, xs, ys, ma);
        angle = a;
        rotationSpeed = rs;
        rotationAccel = ra;
        trackingState = rotatingState(trackingState, rotationAccel);
    }

    // As above without a new time.
    void update(float xp, float yp, float a, float xs, float ys, float rs, float ma, float ra) {
        TuioContainer::update(xp, yp, xs, ys, ma);
        angle = a;
        rotationSpeed = rs;
        rotationAccel = ra;
        trackingState = rotatingState(trackingState, rotationAccel);
    }

    // Stands still with the same angle at ttime.
    void stop(TuioTime ttime) override { update(ttime, xPos, yPos, angle); }

    bool isMoving() const override {
        return trackingState == Accelerating || trackingState == Decelerating || trackingState == Rotating;
    }

    int32_t getSymbolID() const { return symbolId; }
    float getAngle() const { return angle; }
    float getRotationSpeed() const { return rotationSpeed; }
    float getRotationAccel() const { return rotationAccel; }

    void setSymbol(const std::string& group, const std::string& data) {
        symbolGroup = group;
        symbolData = data;
    }
    // Both empty when no symbol content came.
    const std::string& getSymbolGroup() const { return symbolGroup; }
    const std::string& getSymbolData() const { return symbolData; }

protected:
    int32_t symbolId;
    float angle;
    float rotationSpeed = 0;
    float rotationAccel = 0;
    std::string symbolGroup;
    std::string symbolData;
};

}  // namespace TUIO

#endif
