#ifndef TUIO_DETAIL_FRAMESEQUENCE_H
#define TUIO_DETAIL_FRAMESEQUENCE_H

#include <cstdint>

#include "tuio/TuioTime.h"

namespace TUIO {

// The frame acceptance rule for one sequence of frame numbers, as one
// tracker counts them: a profile of a source, since two trackers without
// source messages may send different profiles to one port, each with its
// own counter. Also the frame time stamped on the latest frame taken,
// which the caller sets (a frame number shared by a sender's profiles
// shares its time).
class FrameSequence {
public:
    // What a frame number is to the sequence.
    enum class Step {
        newer,        // above the latest: a new frame
        again,        // the latest once more: another part of its frame
        restart,      // more than restartDistance below the latest: a restarted sender
        late,         // below the latest by at most restartDistance: to be dropped
        unsequenced,  // 0 or below: always taken, and leaves the latest as it is
    };
    static constexpr int32_t restartDistance = 100;

    // Takes the frame number: every step but late and unsequenced makes it
    // the latest.
    Step take(int32_t frame) {
        if (frame <= 0) return Step::unsequenced;
        Step step = frame > latestFrame                     ? Step::newer
                    : frame == latestFrame                  ? Step::again
                    : latestFrame - frame > restartDistance ? Step::restart
                                                            : Step::late;
        if (step != Step::late) latestFrame = frame;
        return step;
    }
    // The latest frame number taken; -1 before the first.
    int32_t latest() const { return latestFrame; }

    // The session time stamped on the frame being committed.
    TuioTime time() const { return frameTime; }
    void setTime(TuioTime time) { frameTime = time; }

private:
    int32_t latestFrame = -1;
    TuioTime frameTime;
};

}  // namespace TUIO

#endif
