#ifndef TUIO_TUIOPROFILES_H
#define TUIO_TUIOPROFILES_H

#include "BlobProfile.h"
#include "CursorProfile.h"
#include "ObjectProfile.h"
#include "ProfileList.h"

namespace TUIO {

// The profiles the client receives and the sender sends, in the order the
// listener and the client name them.
using TuioProfiles = ProfileList<ObjectProfile, CursorProfile, BlobProfile>;

}  // namespace TUIO

#endif
