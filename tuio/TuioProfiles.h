#ifndef TUIO_TUIOPROFILES_H
#define TUIO_TUIOPROFILES_H

#include "BlobProfile.h"
#include "CursorProfile.h"
#include "ObjectProfile.h"
#include "ProfileList.h"

namespace TUIO {

// The profiles the client receives and the sender sends, in the order the
// sender's bundles of one frame go out.
using TuioProfiles = ProfileList<CursorProfile, ObjectProfile, BlobProfile>;

}  // namespace TUIO

#endif
