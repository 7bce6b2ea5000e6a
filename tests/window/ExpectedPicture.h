#ifndef MAROVIN_TESTS_WINDOW_EXPECTEDPICTURE_H
#define MAROVIN_TESTS_WINDOW_EXPECTEDPICTURE_H

#include <string>
#include <vector>

#include "XwdImage.h"

// What the viewer's 640 by 480 drawing should look like: white, a black 48 by
// 48 square per tracked object, centred on its position and turned clockwise
// on screen by its angle, and the black label in the top-left corner while
// any object is tracked.
class ExpectedPicture {
public:
    static const int width = 640, height = 480;

    // Position normalised to the drawing, angle in radians.
    ExpectedPicture& square(double x, double y, double angle);

    // Compares the drawing whose top-left corner is at (left, top) of the
    // image. Empty when it matches; otherwise which pixels differ.
    std::string mismatch(const XwdImage& image, int left, int top) const;

private:
    struct Square {
        double centreX, centreY, angle;
    };
    enum class Shade { White, Black, Either };

    Shade expected(int x, int y) const;

    std::vector<Square> squares;
};

#endif
