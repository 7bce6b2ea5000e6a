#ifndef MAROVIN_TOOLS_MERGE_MERGEOPTIONS_H
#define MAROVIN_TOOLS_MERGE_MERGEOPTIONS_H

#include <string>
#include <vector>

#include "tuio/TuioEndpoint.h"
#include "tuio/TuioVersion.h"

// The part of the output's unit square that an input's unit square maps to:
// its top left corner and its size, all normalised.
struct MergeRectangle {
    float x = 0;
    float y = 0;
    float width = 1;
    float height = 1;
};

// How an input's unit square is set right before its rectangle takes it:
// mirrored (x: left and right swap; y: top and bottom), then turned
// clockwise on screen by 0 to 3 quarter turns.
struct MergeCalibration {
    bool mirrorX = false;
    bool mirrorY = false;
    int quarterTurns = 0;
};

// One --in: a UDP port, or a stream, to receive from, how its surface is
// set right and where it goes.
struct MergeInput {
    int port = 0;  // of endpoint
    TUIO::TuioEndpoint endpoint;
    MergeRectangle area;
    MergeCalibration calibration;
};

// What marovin-merge receives, how it maps it, and where it sends it.
struct MergeOptions {
    std::vector<MergeInput> inputs;  // in command-line order, ports distinct
    std::string host;                // of --to
    int port = 0;                    // of --to
    TUIO::TuioEndpoint to;           // --to, UDP for HOST:PORT
    std::string sourceName;          // empty: no source messages
    int framesPerSecond = 0;         // 0: a frame whenever an input commits one
    double timeoutSeconds = 5;       // an input silent this long loses its entities
    int fullStateSeconds = 0;        // 0: no periodic full state
    int bufferBytes = 0;             // the largest datagram sent; 0: what the route takes
    TUIO::TuioVersion outVersion = TUIO::TuioVersion::v1;
    bool help = false;
    bool version = false;

    // Throws OptionError for anything it cannot use.
    static MergeOptions parse(int argc, const char* const argv[]);
    static std::string usage();
};

#endif
