#ifndef MAROVIN_TESTS_SUPPORT_EXPECTEDPICTURE_H
#define MAROVIN_TESTS_SUPPORT_EXPECTEDPICTURE_H

#include <string>
#include <vector>

#include "support/XwdImage.h"

// What the viewer's 640 by 480 drawing should look like: white, a grey
// ellipse per tracked blob, a black 48 by 48 square per tracked object on top
// of the blobs, each centred on its position and turned clockwise on screen
// by its angle, and the black label in the top-left corner while anything is
// tracked. With the viewer's overlay on, also blue circles round touches
// and texts in blue or white where a reference drawing of them puts ink.
class ExpectedPicture {
public:
    static constexpr int width = 640, height = 480;
    // Where texts put ink, one string per pixel row, '#' for ink: what
    // tests/window's text_reference draws.
    using Ink = std::vector<std::string>;
    enum class TextColour { Blue, White };

    // Position normalised to the drawing, angle in radians.
    ExpectedPicture& square(double x, double y, double angle);
    // The same, and the ellipse's axes along the blob's own x and y,
    // normalised to the drawing's width and height.
    ExpectedPicture& blob(double x, double y, double angle, double blobWidth, double blobHeight);
    // A touch's blue circle, 16 pixels round the pixel the position falls on.
    ExpectedPicture& touch(double x, double y);
    // Texts on top of everything else: their ink in the colour, the rest of
    // the picture showing between their strokes.
    ExpectedPicture& text(Ink ink, TextColour colour);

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
    struct Circle {
        double centreX, centreY;
    };
    struct Text {
        Ink ink;
        TextColour colour;
    };
    // The shades a pixel may have, as a set of bits.
    enum Shade : unsigned { White = 1, Black = 2, Grey = 4, Blue = 8 };

    unsigned expected(int x, int y) const;
    unsigned beneathTexts(int x, int y) const;
    unsigned beneathSquares(int x, int y) const;
    unsigned beneathEllipses(int x, int y) const;
    // Where a circle's pixels lie: its ring, as rasterised lines may round it.
    static bool onRing(const Circle& c, int x, int y);
    // Whether every circle is drawn whole: most of its ring blue.
    std::string missingCircles(const XwdImage& image, int left, int top) const;

    std::vector<Square> squares;
    std::vector<Ellipse> ellipses;
    std::vector<Circle> circles;
    std::vector<Text> texts;
};

#endif
