#include "support/RecordingListener.h"

#include <algorithm>
#include <sstream>

#include "tuio/TuioCursor.h"
#include "tuio/TuioObject.h"

namespace tuiotest {

namespace {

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
    return event;
}

TuioEvent describe(const char* kind, const TUIO::TuioObject& tobj) {
    TuioEvent event = describe(kind, tobj, tobj.getSymbolID());
    event.angle = tobj.getAngle();
    event.rotationSpeed = tobj.getRotationSpeed();
    event.rotationAccel = tobj.getRotationAccel();
    return event;
}

TuioEvent describe(const char* kind, const TUIO::TuioCursor& tcur) { return describe(kind, tcur, tcur.getCursorID()); }

}  // namespace

std::string TuioEvent::line() const {
    if (kind == "refresh") return kind;
    std::ostringstream out;
    out << kind << ' ' << sessionId << '/' << id << ' ' << x << ',' << y << " state " << state;
    return out.str();
}

void RecordingListener::addTuioObject(TUIO::TuioObject* tobj) { record(describe("add object", *tobj)); }
void RecordingListener::updateTuioObject(TUIO::TuioObject* tobj) { record(describe("update object", *tobj)); }
void RecordingListener::removeTuioObject(TUIO::TuioObject* tobj) { record(describe("remove object", *tobj)); }
void RecordingListener::addTuioCursor(TUIO::TuioCursor* tcur) { record(describe("add cursor", *tcur)); }
void RecordingListener::updateTuioCursor(TUIO::TuioCursor* tcur) { record(describe("update cursor", *tcur)); }
void RecordingListener::removeTuioCursor(TUIO::TuioCursor* tcur) { record(describe("remove cursor", *tcur)); }

void RecordingListener::refresh(TUIO::TuioTime ftime) {
    TuioEvent event;
    event.kind = "refresh";
    event.time = ftime;
    record(event);
}

void RecordingListener::record(TuioEvent event) {
    event.thread = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back(event);
    }
    changed.notify_all();
    if (onEvent) onEvent(event);
}

std::vector<TuioEvent> RecordingListener::events() const {
    std::lock_guard<std::mutex> lock(mutex);
    return log;
}

std::vector<std::string> RecordingListener::lines() const {
    std::vector<std::string> result;
    for (const TuioEvent& event : events()) result.push_back(event.line());
    return result;
}

void RecordingListener::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    log.clear();
}

bool RecordingListener::waitForRefreshes(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, timeout, [&] {
        return std::size_t(std::count_if(log.begin(), log.end(), [](const TuioEvent& e) { return e.kind == "refresh"; })) >= count;
    });
}

}  // namespace tuiotest
