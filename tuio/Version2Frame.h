#ifndef TUIO_VERSION2FRAME_H
#define TUIO_VERSION2FRAME_H

#include <cstddef>

#include "BundleSizes.h"

namespace TUIO {

// The messages of a TUIO 2.0 frame that belong to no profile, and their
// encoded sizes in bytes as bundle elements (as BundleSizes counts them).
// A frame is one bundle: "frm", the components that changed (each
// profile's Version2 message, a token's "sym" after it), then "alv".
struct Version2Frame : OscSizes {
    // "f_id time dim source": the frame id, an OSC time tag, the sensor's
    // width and height in the upper and lower 16 bits, and the sender's
    // name as "name:instance@origin".
    static constexpr const char* frameAddress = "/tuio2/frm";
    // "s_id tu_id c_id group data": the content of a token's symbol.
    static constexpr const char* symbolAddress = "/tuio2/sym";
    // Every session id still alive, of any kind.
    static constexpr const char* aliveAddress = "/tuio2/alv";

    static constexpr std::size_t frame(std::size_t sourceCharacters) {
        return elementStart(frameAddress, 4) + 4 + 8 + 4 + padded(sourceCharacters);
    }
    static constexpr std::size_t symbol(std::size_t groupCharacters, std::size_t dataCharacters) {
        return elementStart(symbolAddress, 5) + 3 * 4 + padded(groupCharacters) + padded(dataCharacters);
    }
    static constexpr std::size_t alive(std::size_t ids) { return elementStart(aliveAddress, ids) + 4 * ids; }
};

}  // namespace TUIO

#endif
