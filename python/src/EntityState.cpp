/*
 * Turns a tracked entity into a plain value struct for Python. Each stateOf overload has
 * copyCommon fill the part all kinds share, then adds the fields of its own kind; copyCommon
 * passes both times through secondsOf.
 */
#include "EntityState.h"

#include "events/StateName.h"

namespace {

void copyCommon(EntityState& state, const TUIO::TuioContainer& entity) {
    state.sourceId = entity.getSourceID();
    if (state.sourceId != 0) {
        const std::string& address = entity.getSourceAddress();
        // A source named cam at address host becomes "cam@host"; without an address it stays
        // "cam". With source id 0 this is skipped, so the text keeps its empty default.
        state.source = address.empty() ? entity.getSourceName() : entity.getSourceName() + "@" + address;
    }
    state.sessionId = entity.getSessionID();
    state.x = entity.getX();
    state.y = entity.getY();
    state.xSpeed = entity.getXSpeed();
    state.ySpeed = entity.getYSpeed();
    state.motionSpeed = entity.getMotionSpeed();
    state.motionAccel = entity.getMotionAccel();
    state.state = stateName(entity.getTuioState());
    state.time = secondsOf(entity.getTuioTime());
    state.startTime = secondsOf(entity.getStartTime());
}

}  // namespace

// Dividing by the double 1e6 keeps the fraction that integer division would drop: 12 seconds and
// 500000 microseconds give 12.5.
double secondsOf(TUIO::TuioTime time) { return time.getSeconds() + time.getMicroseconds() / 1e6; }

ObjectState stateOf(const TUIO::TuioObject& object) {
    ObjectState state;
    copyCommon(state, object);
    state.symbolId = object.getSymbolID();
    state.angle = object.getAngle();
    state.rotationSpeed = object.getRotationSpeed();
    state.rotationAccel = object.getRotationAccel();
    return state;
}

CursorState stateOf(const TUIO::TuioCursor& cursor) {
    CursorState state;
    copyCommon(state, cursor);
    state.cursorId = cursor.getCursorID();
    return state;
}

BlobState stateOf(const TUIO::TuioBlob& blob) {
    BlobState state;
    copyCommon(state, blob);
    state.blobId = blob.getBlobID();
    state.angle = blob.getAngle();
    state.width = blob.getWidth();
    state.height = blob.getHeight();
    state.area = blob.getArea();
    state.rotationSpeed = blob.getRotationSpeed();
    state.rotationAccel = blob.getRotationAccel();
    return state;
}
