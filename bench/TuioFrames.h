#ifndef MAROVIN_BENCH_TUIOFRAMES_H
#define MAROVIN_BENCH_TUIOFRAMES_H

#include <cstdint>
#include <vector>

#include "tuio/TuioVersion.h"

// TUIO packets for feeding a client in this process: any size, since
// ProcessPacket takes what it is given, not only what fits into a datagram.
using Packet = std::vector<char>;

enum class Profile { objects, cursors, blobs };

const char* profileAddress(Profile profile);

// One frame of a profile as a sender writes it: "alive" with the given ids,
// a "set" for each of them, then "fseq"; in TUIO 2.0, "frm", a component
// for each of them, then "alv". Entity i of the frame is at a place of its
// own that moves with the frame number, with sent speeds, so that a client
// takes the values as they come.
Packet framePacket(Profile profile, const std::vector<int32_t>& sessionIds, int32_t frame,
                   TUIO::TuioVersion version = TUIO::TuioVersion::v1);

// Session ids first, first + 1, ... count of them.
std::vector<int32_t> sessionRange(int32_t first, int count);

// One bundle of "fseq" messages only, numbered from firstFrame up.
Packet fseqStormPacket(Profile profile, int messages, int32_t firstFrame);

// Rewrites the number of a frame's final "fseq" (the packet's last four
// bytes), or of a 2.0 frame's "frm" (at its start).
void setFrameNumber(Packet& packet, int32_t frame, TUIO::TuioVersion version = TUIO::TuioVersion::v1);

// What any receiver pays before it can act on a packet: oscpack parses it
// and every argument is read. Returns a sum so that nothing is skipped.
float parseFloor(const Packet& packet);

#endif
