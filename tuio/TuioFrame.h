#ifndef TUIO_TUIOFRAME_H
#define TUIO_TUIOFRAME_H

#include <cstdint>
#include <string>

#include "TuioTime.h"
#include "TuioVersion.h"

namespace TUIO {

// A frame that a client committed, as its listeners' frameCommitted sees
// it; the names are the client's and valid during the call. A 1.1 frame is
// one profile's ("fseq"), a 2.0 frame covers every kind of component of its
// source ("frm" to "alv").
struct TuioFrame {
    // The profile name of every 2.0 frame.
    static constexpr const char* version2Profile = "tuio2";

    TuioTime time;        // the session time the client stamped on it
    const char* profile;  // "2Dobj", "2Dcur", "2Dblb", or version2Profile
    int32_t sourceId;     // 0 for the default source
    const std::string& sourceName;     // as the sender gave it before any "@"; empty when none
    const std::string& sourceAddress;  // as it gave it after the "@"; empty when none
    TuioVersion version;
    int32_t frameId;  // as sent: "fseq" or the frame id of "frm"

    // What only a 2.0 frame carries, 0 for any other: the sensor's size in
    // its own units (pixels, usually) and the OSC time tag its sender
    // stamped on it.
    int32_t width;
    int32_t height;
    uint64_t timeTag;
};

}  // namespace TUIO

#endif
