#ifndef TUIO_BUNDLESIZES_H
#define TUIO_BUNDLESIZES_H

#include <cstddef>
#include <iterator>
#include <string>

#include "ProfileValue.h"

namespace TUIO {

// What every encoded size below is made of.
struct OscSizes {
    // An OSC string of that many characters, with its end, padded to 4.
    static constexpr std::size_t padded(std::size_t characters) { return (characters + 1 + 3) / 4 * 4; }
    static constexpr std::size_t padded(const char* text) { return padded(std::char_traits<char>::length(text)); }
    // A message as a bundle element: the size field, the address and the
    // type tags (',' and one per argument); the arguments follow.
    static constexpr std::size_t elementStart(const char* address, std::size_t arguments) {
        return 4 + padded(address) + padded(1 + arguments);
    }
    // "#bundle" and the time tag.
    static constexpr std::size_t header = 16;
};

// The encoded sizes in bytes of the parts of a bundle of the profile, each
// message counted as a bundle element, with the 4-byte size field before
// it: what decides how many entities one datagram holds.
template <class Profile>
struct BundleSizes : OscSizes {
    // Size field, address, type tags (',' and one per argument) and the
    // command string; the arguments follow.
    static constexpr std::size_t messageStart(const char* command, std::size_t arguments) {
        return elementStart(Profile::address, arguments) + padded(command);
    }

    // "set", the session id (and the symbol id) and the floats.
    static constexpr std::size_t setValues =
        1 + (Profile::numbering == Numbering::symbol ? 1 : 0) + std::size(Profile::shape) + std::size(Profile::motion);
    static constexpr std::size_t set = messageStart("set", 1 + setValues) + 4 * setValues;
    // "fseq" and the frame number.
    static constexpr std::size_t fseq = messageStart("fseq", 2) + 4;

    // "alive" and that many session ids.
    static constexpr std::size_t alive(std::size_t ids) { return messageStart("alive", 1 + ids) + 4 * ids; }
    // "source" and a name of that many characters.
    static constexpr std::size_t source(std::size_t characters) {
        return messageStart("source", 2) + padded(characters);
    }

    // The profile's TUIO 2.0 component with its motion: the session id, the
    // ids that follow it and the floats, all of 4 bytes.
    static constexpr std::size_t componentValues = 1 + (Profile::Version2::typeUser ? 1 : 0) +
                                                   (Profile::Version2::component ? 1 : 0) +
                                                   std::size(Profile::Version2::shape) +
                                                   std::size(Profile::Version2::motion);
    static constexpr std::size_t component =
        elementStart(Profile::Version2::address, componentValues) + 4 * componentValues;
};

}  // namespace TUIO

#endif
