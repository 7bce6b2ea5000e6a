#ifndef MAROVIN_TOOLS_MERGE_PATHROOM_H
#define MAROVIN_TOOLS_MERGE_PATHROOM_H

#include "tuio/TuioEndpoint.h"

// The largest datagram that the route to a UDP endpoint carries whole: its
// MTU as the system knows it, less the IPv4 and UDP headers, within the
// bounds a sender may use (576 to 65507). To this machine that is the
// largest there is, so that a frame goes in one datagram instead of many
// that each repeat the alive list; over Ethernet it is the 1472 bytes that
// need no fragment. 1500, the sender's usual size, where the system does
// not say, the host does not resolve or the endpoint is a stream's.
int pathRoom(const TUIO::TuioEndpoint& to);

#endif
