#ifndef MAROVIN_TESTS_SUPPORT_RECORDINGLISTENER_H
#define MAROVIN_TESTS_SUPPORT_RECORDINGLISTENER_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tuio/TuioListener.h"
#include "tuio/TuioTime.h"

namespace tuiotest {

// What one callback saw.
struct TuioEvent {
    std::string kind;        // "add object", "update cursor", "remove blob", "refresh", ...
    int32_t sessionId = -1;
    int32_t id = -1;         // symbol id of an object, cursor id of a cursor, blob id of a blob
    float x = 0, y = 0, angle = 0;
    float width = 0, height = 0, area = 0;  // of a blob
    float xSpeed = 0, ySpeed = 0, motionAccel = 0, rotationSpeed = 0, rotationAccel = 0;
    int32_t state = -1;
    TUIO::TuioTime time;       // the entity's current time, or the refresh argument
    TUIO::TuioTime startTime;  // the entity's start time
    int32_t sourceId = -1;     // the entity's source, or the refreshed frame's
    std::string sourceName, sourceAddress;  // the entity's source
    std::string profile;       // of the refreshed frame: "2Dobj", "2Dcur", "2Dblb" or "tuio2"
    TUIO::TuioVersion version = TUIO::TuioVersion::v1;  // of the entity or the frame
    // What 2.0 adds: the entity's type and user ids, a cursor's shape (its
    // angle is in angle), an object's symbol; the frame's id and size.
    int32_t typeUserId = 0;
    float shear = 0, radius = 0, pressure = 0, pressureSpeed = 0, pressureAccel = 0;
    std::string symbolGroup, symbolData;
    int32_t frameId = 0, frameWidth = 0, frameHeight = 0;
    std::thread::id thread;

    // "add object 5/7 0.5,0.25 state 0", or "refresh".
    std::string line() const;
};

// Logs every callback, for comparing with an expected sequence. Safe to read
// from another thread than the one making the callbacks.
class RecordingListener : public TUIO::TuioListener {
public:
    // Called inside each callback after it is logged, on the callback's thread.
    std::function<void(const TuioEvent&)> onEvent;

    void addTuioObject(TUIO::TuioObject* tobj) override;
    void updateTuioObject(TUIO::TuioObject* tobj) override;
    void removeTuioObject(TUIO::TuioObject* tobj) override;
    void addTuioCursor(TUIO::TuioCursor* tcur) override;
    void updateTuioCursor(TUIO::TuioCursor* tcur) override;
    void removeTuioCursor(TUIO::TuioCursor* tcur) override;
    void addTuioBlob(TUIO::TuioBlob* tblb) override;
    void updateTuioBlob(TUIO::TuioBlob* tblb) override;
    void removeTuioBlob(TUIO::TuioBlob* tblb) override;
    // Logs "refresh" with the profile and source; refresh itself is left to
    // the default, which a listener without refreshFrame sees.
    void refreshFrame(TUIO::TuioTime ftime, const char* profile, int32_t sourceId) override;
    void refresh(TUIO::TuioTime ftime) override;
    // Keeps what the frame carries for the refresh it leads to.
    void frameCommitted(const TUIO::TuioFrame& frame) override;

    std::vector<TuioEvent> events() const;
    std::vector<std::string> lines() const;
    // Forgets what was logged so far.
    void clear();
    // True once at least count refresh calls are logged, false on timeout.
    bool waitForRefreshes(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    void record(TuioEvent event);

    // What refreshFrame passes on to the refresh it calls; the callbacks' thread.
    std::string frameProfile;
    int32_t frameSource = -1;
    TuioEvent frameDetails;  // from frameCommitted

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<TuioEvent> log;
};

}  // namespace tuiotest

#endif
