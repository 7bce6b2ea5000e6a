#ifndef TUIO_TUIOCONTAINER_H
#define TUIO_TUIOCONTAINER_H

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "TuioPoint.h"
#include "TuioTime.h"
#include "TuioVersion.h"

namespace TUIO {

// Life-cycle and motion state of a tracked entity. The numbers are part of
// the interface: they are compared and printed as numbers.
enum TuioState : int32_t {
    Added = 0,
    Accelerating = 1,
    Decelerating = 2,
    Stopped = 3,
    Removed = 4,
    Rotating = 5,
};

// The base of every tracked entity: a position with a session id, a motion
// model (speeds in normalised units per second, accelerations per second
// squared), the path of its most recent timed positions, a state and the
// source that sent it. No locks: the owner's list locks guard it.
class TuioContainer : public TuioPoint {
public:
    TuioContainer(long si, float xp, float yp) : TuioContainer(TuioTime::getSessionTime(), si, xp, yp) {}
    TuioContainer(TuioTime ttime, long si, float xp, float yp)
        : TuioPoint(ttime, xp, yp), sessionId(static_cast<int32_t>(si)) {
        path.push_back(TuioPoint(currentTime, xPos, yPos));
    }
    virtual ~TuioContainer() = default;

    // How many path points every container keeps at most, process-wide: the
    // most recent ones. 0 keeps every point for the container's whole life.
    // A lower limit takes effect at each container's next point.
    static constexpr std::size_t defaultMaxPathLength = 4096;
    static void setMaxPathLength(std::size_t points) { maxPathLength = points; }
    static std::size_t getMaxPathLength() { return maxPathLength; }

    using TuioPoint::update;

    // Moves to (xp, yp) at ttime and derives velocity, speed and acceleration
    // from the last path point. When no time has passed since that point the
    // motion values are kept: a division by zero would only give infinities.
    virtual void update(TuioTime ttime, float xp, float yp) {
        TuioPoint last = path.back();
        xPos = xp;
        yPos = yp;
        currentTime = ttime;
        float dt = intervalSince(last);
        if (dt > 0) {
            float dx = xp - last.getX();
            float dy = yp - last.getY();
            float lastSpeed = motionSpeed;
            xSpeed = dx / dt;
            ySpeed = dy / dt;
            motionSpeed = std::sqrt(dx * dx + dy * dy) / dt;
            motionAccel = (motionSpeed - lastSpeed) / dt;
        }
        appendPathPoint(TuioPoint(currentTime, xPos, yPos));
        updateState();
    }

    // Stands still at ttime: a motion update to the unchanged position.
    virtual void stop(TuioTime ttime) { update(ttime, xPos, yPos); }

    // Moves to (xp, yp) at ttime with the velocity and acceleration given.
    virtual void update(TuioTime ttime, float xp, float yp, float xs, float ys, float ma) {
        xPos = xp;
        yPos = yp;
        currentTime = ttime;
        setMotion(xs, ys, ma);
        appendPathPoint(TuioPoint(currentTime, xPos, yPos));
        updateState();
    }

    // As above without a new time: the last path point moves along under its old time.
    virtual void update(float xp, float yp, float xs, float ys, float ma) {
        xPos = xp;
        yPos = yp;
        setMotion(xs, ys, ma);
        path.back() = TuioPoint(currentTime, xPos, yPos);
        updateState();
    }

    // Takes position and motion from tcon; this container's time stays, the
    // new path point carries tcon's time.
    virtual void update(TuioContainer* tcon) {
        TuioPoint::update(tcon);
        xSpeed = tcon->getXSpeed();
        ySpeed = tcon->getYSpeed();
        motionSpeed = tcon->getMotionSpeed();
        motionAccel = tcon->getMotionAccel();
        appendPathPoint(TuioPoint(tcon->getTuioTime(), xPos, yPos));
        updateState();
    }

    // Marks the container as gone at ttime; position, motion and path stay.
    virtual void remove(TuioTime ttime) {
        trackingState = Removed;
        currentTime = ttime;
    }

    virtual int32_t getSessionID() const { return sessionId; }
    virtual float getXSpeed() const { return xSpeed; }
    virtual float getYSpeed() const { return ySpeed; }
    // The position now, stamped with the session time of the call.
    virtual TuioPoint getPosition() const { return TuioPoint(xPos, yPos); }
    virtual std::list<TuioPoint> getPath() const { return path; }
    // How many points the path holds now, without copying it.
    std::size_t getPathLength() const { return path.size(); }
    // Keeps only the most recent points of the path, at least the last one.
    void trimPath(std::size_t points) {
        while (path.size() > points && path.size() > 1) path.pop_front();
    }
    virtual float getMotionSpeed() const { return motionSpeed; }
    virtual float getMotionAccel() const { return motionAccel; }
    virtual int32_t getTuioState() const { return trackingState; }
    virtual bool isMoving() const { return trackingState == Accelerating || trackingState == Decelerating; }

    // The source that sent the container: a small id in order of first
    // appearance at the receiver (0 for the default source), the tracker's
    // name and its host address, both empty when the sender gave none, and
    // the protocol version it came in.
    void setSource(int32_t id, const std::string& name, const std::string& address,
                   TuioVersion version = TuioVersion::v1) {
        sourceId = id;
        sourceName = name;
        sourceAddress = address;
        tuioVersion = version;
    }
    int32_t getSourceID() const { return sourceId; }
    const std::string& getSourceName() const { return sourceName; }
    const std::string& getSourceAddress() const { return sourceAddress; }
    TuioVersion getTuioVersion() const { return tuioVersion; }

    // The type and user ids that TUIO 2.0 gives tokens and pointers, as on
    // the wire: the type id in the upper 16 bits, the user id in the lower
    // 16. 0 for an entity that came without them.
    void setTypeUserID(int32_t typeUser) { typeUserId = typeUser; }
    int32_t getTypeUserID() const { return typeUserId; }
    int32_t getTypeID() const { return static_cast<int32_t>(static_cast<uint32_t>(typeUserId) >> 16); }
    int32_t getUserID() const { return typeUserId & 0xffff; }

protected:
    // Seconds from the given path point to currentTime, at millisecond resolution.
    float intervalSince(const TuioPoint& last) const {
        return static_cast<float>((currentTime - last.getTuioTime()).getTotalMilliseconds() / 1000.0);
    }

    // Sets the state from the acceleration; NaN counts as neither above nor below 0.
    void updateState() {
        if (motionAccel > 0)
            trackingState = Accelerating;
        else if (motionAccel < 0)
            trackingState = Decelerating;
        else
            trackingState = Stopped;
    }

    int32_t sessionId;
    float xSpeed = 0;
    float ySpeed = 0;
    float motionSpeed = 0;
    float motionAccel = 0;
    std::list<TuioPoint> path;  // oldest first, never empty, at most maxPathLength points
    int32_t trackingState = Added;

    // Appends a path point. A full path moves its oldest node to the end and
    // reuses it, so that an update allocates nothing once the path is full.
    void appendPathPoint(const TuioPoint& point) {
        std::size_t limit = maxPathLength;
        if (limit == 0 || path.size() < limit) {
            path.push_back(point);
            return;
        }
        while (path.size() > limit) path.pop_front();
        path.splice(path.end(), path, path.begin());
        path.back() = point;
    }

private:
    void setMotion(float xs, float ys, float ma) {
        xSpeed = xs;
        ySpeed = ys;
        motionSpeed = std::sqrt(xs * xs + ys * ys);
        motionAccel = ma;
    }

    int32_t sourceId = 0;
    std::string sourceName;
    std::string sourceAddress;
    TuioVersion tuioVersion = TuioVersion::v1;
    int32_t typeUserId = 0;

    static inline std::atomic<std::size_t> maxPathLength{defaultMaxPathLength};
};

}  // namespace TUIO

#endif
