#ifndef TUIO_TUIOPOINT_H
#define TUIO_TUIOPOINT_H

#include <cmath>

#include "TuioTime.h"

namespace TUIO {

// A position on the surface, normalised to 0..1 on both axes (y grows
// downwards), with the session time at which it was taken. A value type.
class TuioPoint {
public:
    // Stamped with the session time now.
    TuioPoint(float xp, float yp) : TuioPoint(TuioTime::getSessionTime(), xp, yp) {}
    TuioPoint(TuioTime ttime, float xp, float yp)
        : xPos(xp), yPos(yp), currentTime(ttime), startTime(ttime) {}

    // Takes the other point's position; the time stays.
    void update(TuioPoint* tpoint) {
        xPos = tpoint->getX();
        yPos = tpoint->getY();
    }

    float getX() const { return xPos; }
    float getY() const { return yPos; }
    TuioTime getTuioTime() const { return currentTime; }
    TuioTime getStartTime() const { return startTime; }

    float getDistance(float xp, float yp) const {
        float dx = xPos - xp;
        float dy = yPos - yp;
        return std::sqrt(dx * dx + dy * dy);
    }

protected:
    float xPos;
    float yPos;
    TuioTime currentTime;
    TuioTime startTime;
};

}  // namespace TUIO

#endif
