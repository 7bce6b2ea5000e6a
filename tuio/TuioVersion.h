#ifndef TUIO_TUIOVERSION_H
#define TUIO_TUIOVERSION_H

namespace TUIO {

// The protocol version of a sender's messages: v1 for the "/tuio/" profiles
// of TUIO 1.0 and 1.1 (1.0 is read as the part of 1.1 it has), v2 for the
// "/tuio2/" components of TUIO 2.0.
enum class TuioVersion { v1 = 1, v2 = 2 };

// "1.1" or "2.0", as statistics name a source's version.
inline const char* versionName(TuioVersion version) { return version == TuioVersion::v2 ? "2.0" : "1.1"; }

}  // namespace TUIO

#endif
