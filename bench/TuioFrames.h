#ifndef MAROVIN_BENCH_TUIOFRAMES_H
#define MAROVIN_BENCH_TUIOFRAMES_H

#include <cstdint>
#include <vector>

// TUIO packets for feeding a client in this process: any size, since
// ProcessPacket takes what it is given, not only what fits into a datagram.
using Packet = std::vector<char>;

enum class Profile { objects, cursors, blobs };

const char* profileAddress(Profile profile);

// One frame of a profile as a sender writes it: "alive" with the given ids,
// a "set" for each of them, then "fseq". Entity i of the frame is at a place
// of its own that moves with the frame number, with sent speeds, so that a
// client takes the values as they come.
Packet framePacket(Profile profile, const std::vector<int32_t>& sessionIds, int32_t frame);

// Session ids first, first + 1, ... count of them.
std::vector<int32_t> sessionRange(int32_t first, int count);

// One bundle of "fseq" messages only, numbered from firstFrame up.
Packet fseqStormPacket(Profile profile, int messages, int32_t firstFrame);

// Rewrites the number of a frame's final "fseq" (the packet's last four bytes).
void setFrameNumber(Packet& packet, int32_t frame);

// What any receiver pays before it can act on a packet: oscpack parses it
// and every argument is read. Returns a sum so that nothing is skipped.
float parseFloor(const Packet& packet);

#endif
