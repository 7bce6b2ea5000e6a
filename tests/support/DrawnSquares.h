#ifndef MAROVIN_TESTS_SUPPORT_DRAWNSQUARES_H
#define MAROVIN_TESTS_SUPPORT_DRAWNSQUARES_H

#include <string>
#include <vector>

#include "support/XwdImage.h"

// The squares in a picture of the viewer's 640 by 480 drawing whose objects
// move, so that where they are is not known beforehand: every connected
// region of black pixels outside the label's corner is matched against a
// 48-pixel square centred on the region and turned by the angle that fits
// best. A region counts as a square when almost every pixel agrees.
class DrawnSquares {
public:
    static constexpr int width = 640, height = 480;

    struct Square {
        double centreX, centreY;  // pixels from the drawing's top-left corner
        int pixels;
    };

    // The drawing whose top-left corner is at (left, top) of the image.
    DrawnSquares(const XwdImage& image, int left, int top);

    const std::vector<Square>& squares() const { return found; }
    // Empty when the picture holds nothing but the squares and, with any
    // square, the label; otherwise what else it holds.
    const std::string& oddities() const { return odd; }

private:
    std::vector<Square> found;
    std::string odd;
};

#endif
