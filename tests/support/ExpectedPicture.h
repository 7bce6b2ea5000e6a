#ifndef MAROVIN_TESTS_SUPPORT_EXPECTEDPICTURE_H
#define MAROVIN_TESTS_SUPPORT_EXPECTEDPICTURE_H

#include <string>
#include <vector>

#include "support/XwdImage.h"

// What the viewer's 640 by 480 drawing should look like: white, a grey
// ellipse per tracked blob, a black 48 by 48 square per tracked object on top
// of the blobs, each centred on its position and turned clockwise on screen
// by its angle, and the black label in the top-left corner while anything is
// tracked.
class ExpectedPicture {
public:
    static const int width = 640, height = 480;

    // Position normalised to the drawing, angle in radians.
    ExpectedPicture& square(double x, double y, double angle);
    // The same, and the ellipse's axes along the blob's own x and y,
    // normalised to the drawing's width and height.
    ExpectedPicture& blob(double x, double y, double angle, double blobWidth, double blobHeight);

    // Compares the drawing whose top-left corner is at (left, top) of the
    // image. Empty when it matches; otherwise which pixels differ.
    std::string mismatch(const XwdImage& image, int left, int top) const;

private:
    struct Square {
        double centreX, centreY, angle;
    };
    struct Ellipse {
        double centreX, centreY, angle, halfWidth, halfHeight;
    };
    // The shades a pixel may have, as a set of bits.
    enum Shade : unsigned { White = 1, Black = 2, Grey = 4 };

    unsigned expected(int x, int y) const;
    unsigned beneathSquares(int x, int y) const;

    std::vector<Square> squares;
    std::vector<Ellipse> ellipses;
};

#endif
