#ifndef TUIO_TUIOCURSOR_H
#define TUIO_TUIOCURSOR_H

#include "TuioContainer.h"

namespace TUIO {

// A touch point. Its cursor id is a small number handed out by whoever
// numbers the cursors (the receiving client or the sender) and reused.
//
// A TUIO 2.0 pointer (a touch, a pen, a mouse) also has a shape: an angle
// and a shear in radians, a radius normalised to the surface and a
// pressure from 0 to 1, with the pressure's speed and acceleration per
// second and per second squared. A 1.1 touch leaves them all 0.
class TuioCursor : public TuioContainer {
public:
    TuioCursor(long si, int ci, float xp, float yp) : TuioContainer(si, xp, yp), cursorId(ci) {}
    TuioCursor(TuioTime ttime, long si, int ci, float xp, float yp)
        : TuioContainer(ttime, si, xp, yp), cursorId(ci) {}
    TuioCursor(TuioTime ttime, long si, int ci, float xp, float yp, float a, float sh, float r, float p)
        : TuioContainer(ttime, si, xp, yp), cursorId(ci), angle(a), shear(sh), radius(r), pressure(p) {}

    using TuioContainer::update;

    // Moves and takes the pointer's shape at ttime, deriving the motion and
    // the pressure's change from the last path point.
    void update(TuioTime ttime, float xp, float yp, float a, float sh, float r, float p) {
        TuioPoint last = path.back();
        TuioContainer::update(ttime, xp, yp);
        float dt = intervalSince(last);
        if (dt > 0) {
            float lastPressureSpeed = pressureSpeed;
            pressureSpeed = (p - pressure) / dt;
            pressureAccel = (pressureSpeed - lastPressureSpeed) / dt;
        }
        reshape(a, sh, r, p);
    }

    // Moves and takes the pointer's shape at ttime with the motion and the
    // pressure's change given.
    void update(TuioTime ttime, float xp, float yp, float a, float sh, float r, float p, float xs, float ys,
                float ps, float ma, float pa) {
        TuioContainer::update(ttime, xp, yp, xs, ys, ma);
        reshape(a, sh, r, p);
        pressureSpeed = ps;
        pressureAccel = pa;
    }

    // As above without a new time: the last path point moves along under its old time.
    void update(float xp, float yp, float a, float sh, float r, float p, float xs, float ys, float ps, float ma,
                float pa) {
        TuioContainer::update(xp, yp, xs, ys, ma);
        reshape(a, sh, r, p);
        pressureSpeed = ps;
        pressureAccel = pa;
    }

    // Stands still with the same shape at ttime.
    void stop(TuioTime ttime) override { update(ttime, xPos, yPos, angle, shear, radius, pressure); }

    int32_t getCursorID() const { return cursorId; }
    float getAngle() const { return angle; }
    float getShear() const { return shear; }
    float getRadius() const { return radius; }
    float getPressure() const { return pressure; }
    float getPressureSpeed() const { return pressureSpeed; }
    float getPressureAccel() const { return pressureAccel; }

protected:
    void reshape(float a, float sh, float r, float p) {
        angle = a;
        shear = sh;
        radius = r;
        pressure = p;
    }

    int32_t cursorId;
    float angle = 0;
    float shear = 0;
    float radius = 0;
    float pressure = 0;
    float pressureSpeed = 0;
    float pressureAccel = 0;
};

}  // namespace TUIO

#endif
