/*
 * Turns listener callbacks into TuioEvent values and appends them to a log that other threads can
 * read or wait on. Events copy what they need, so they stay valid after an entity changes or goes
 * away. A refresh is assembled in steps: frameCommitted() and refreshFrame() store details in
 * members and then call the base class, and refresh() collects them. Those members are not guarded
 * by the mutex, so callbacks must not run concurrently; only the log is shared under the lock.
 */
#include "support/RecordingListener.h"

#include <algorithm>
#include <sstream>

#include "tuio/TuioBlob.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioObject.h"

namespace tuiotest {

namespace {

// Fills what all entities have in common; id is passed in because each kind has its own getter for
// it. The overloads below add their own fields, and those of other kinds keep the defaults of
// TuioEvent.
TuioEvent describe(const char* kind, const TUIO::TuioContainer& entity, int32_t id) {
    TuioEvent event;
    event.kind = kind;
    event.sessionId = entity.getSessionID();
    event.id = id;
    event.x = entity.getX();
    event.y = entity.getY();
    event.xSpeed = entity.getXSpeed();
    event.ySpeed = entity.getYSpeed();
    event.motionAccel = entity.getMotionAccel();
    event.state = entity.getTuioState();
    event.time = entity.getTuioTime();
    event.startTime = entity.getStartTime();
    event.sourceId = entity.getSourceID();
    event.sourceName = entity.getSourceName();
    event.sourceAddress = entity.getSourceAddress();
    event.version = entity.getTuioVersion();
    event.typeUserId = entity.getTypeUserID();
    return event;
}

TuioEvent describe(const char* kind, const TUIO::TuioObject& tobj) {
    TuioEvent event = describe(kind, tobj, tobj.getSymbolID());
    event.angle = tobj.getAngle();
    event.rotationSpeed = tobj.getRotationSpeed();
    event.rotationAccel = tobj.getRotationAccel();
    event.symbolGroup = tobj.getSymbolGroup();
    event.symbolData = tobj.getSymbolData();
    return event;
}

TuioEvent describe(const char* kind, const TUIO::TuioCursor& tcur) {
    TuioEvent event = describe(kind, tcur, tcur.getCursorID());
    event.angle = tcur.getAngle();
    event.shear = tcur.getShear();
    event.radius = tcur.getRadius();
    event.pressure = tcur.getPressure();
    event.pressureSpeed = tcur.getPressureSpeed();
    event.pressureAccel = tcur.getPressureAccel();
    return event;
}

TuioEvent describe(const char* kind, const TUIO::TuioBlob& tblb) {
    TuioEvent event = describe(kind, tblb, tblb.getBlobID());
    event.angle = tblb.getAngle();
    event.width = tblb.getWidth();
    event.height = tblb.getHeight();
    event.area = tblb.getArea();
    event.rotationSpeed = tblb.getRotationSpeed();
    event.rotationAccel = tblb.getRotationAccel();
    return event;
}

}  // namespace

std::string TuioEvent::line() const {
    // A refresh concerns no entity, so its ids and position would only show defaults.
    if (kind == "refresh") return kind;
    std::ostringstream out;
    // The stream's default precision is six significant digits: 0.1f prints as 0.1, and floats
    // that differ only beyond that give equal lines.
    out << kind << ' ' << sessionId << '/' << id << ' ' << x << ',' << y << " state " << state;
    return out.str();
}

// The entity is read only during the callback, and the pointer must not be null.
void RecordingListener::addTuioObject(TUIO::TuioObject* tobj) { record(describe("add object", *tobj)); }
void RecordingListener::updateTuioObject(TUIO::TuioObject* tobj) { record(describe("update object", *tobj)); }
void RecordingListener::removeTuioObject(TUIO::TuioObject* tobj) { record(describe("remove object", *tobj)); }
void RecordingListener::addTuioCursor(TUIO::TuioCursor* tcur) { record(describe("add cursor", *tcur)); }
void RecordingListener::updateTuioCursor(TUIO::TuioCursor* tcur) { record(describe("update cursor", *tcur)); }
void RecordingListener::removeTuioCursor(TUIO::TuioCursor* tcur) { record(describe("remove cursor", *tcur)); }

void RecordingListener::addTuioBlob(TUIO::TuioBlob* tblb) { record(describe("add blob", *tblb)); }
void RecordingListener::updateTuioBlob(TUIO::TuioBlob* tblb) { record(describe("update blob", *tblb)); }
void RecordingListener::removeTuioBlob(TUIO::TuioBlob* tblb) { record(describe("remove blob", *tblb)); }

void RecordingListener::refreshFrame(TUIO::TuioTime ftime, const char* profile, int32_t sourceId) {
    // Both must be stored before the base call, which leads to refresh(). The text of profile is
    // copied, so it need not outlive the call but must not be null.
    frameProfile = profile;
    frameSource = sourceId;
    TuioListener::refreshFrame(ftime, profile, sourceId);
}

void RecordingListener::frameCommitted(const TUIO::TuioFrame& frame) {
    frameDetails.version = frame.version;
    frameDetails.frameId = frame.frameId;
    frameDetails.frameWidth = frame.width;
    frameDetails.frameHeight = frame.height;
    frameDetails.sourceName = frame.sourceName;
    frameDetails.sourceAddress = frame.sourceAddress;
    TuioListener::frameCommitted(frame);
    // Cleared once the base call is over, so that a later refresh without a committed frame does
    // not report this frame's id and size.
    frameDetails = TuioEvent();
}

void RecordingListener::refresh(TUIO::TuioTime ftime) {
    // Starts from the frame's details, or from defaults when no frame is being committed.
    TuioEvent event = frameDetails;
    event.kind = "refresh";
    event.time = ftime;
    event.profile = frameProfile;
    event.sourceId = frameSource;
    // Used up by this refresh: if refresh() is next called directly, it logs an empty profile and
    // source -1.
    frameProfile.clear();
    frameSource = -1;
    record(event);
}

void RecordingListener::record(TuioEvent event) {
    event.thread = std::this_thread::get_id();
    {
        // The lock covers only the append. The mutex is not recursive, so an onEvent that calls
        // events() or clear() would deadlock if it were still held below.
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back(event);
    }
    changed.notify_all();
    // Runs after waiters are notified, so waitForRefreshes() may return while onEvent is still
    // busy with that same refresh.
    if (onEvent) onEvent(event);
}

std::vector<TuioEvent> RecordingListener::events() const {
    std::lock_guard<std::mutex> lock(mutex);
    // The copy is made before the lock is released, so the caller can go through it while more
    // events arrive.
    return log;
}

std::vector<std::string> RecordingListener::lines() const {
    std::vector<std::string> result;
    // Works on the copy from events(), so no lock is held while the lines are formatted.
    for (const TuioEvent& event : events()) result.push_back(event.line());
    return result;
}

void RecordingListener::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    log.clear();
}

bool RecordingListener::waitForRefreshes(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex);
    // Counts the whole log since the last clear(), so refreshes logged before the call count too:
    // after two of them, waiting for one more takes a count of 3. The condition is tested before
    // waiting and on each wake-up, so a count of 0 returns true at once.
    return changed.wait_for(lock, timeout, [&] {
        return std::size_t(std::count_if(log.begin(), log.end(), [](const TuioEvent& e) { return e.kind == "refresh"; })) >= count;
    });
}

}  // namespace tuiotest
