#include "ExpectedPicture.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

const double halfSide = 24;
// Pixels whose centre lies this close to a square's edge may go either way
// after rounding.
const double edgeTolerance = 0.05;
// Where the label's glyphs may fall: its base line starts at (10, 10) and
// Helvetica 12 rises about 9 pixels above it.
const int labelLeft = 8, labelRight = 72, labelTop = 0, labelBottom = 14;
// Fewer black pixels in the label's box than this means no readable label.
const int labelMinimumInk = 60;
const uint32_t white = 0xffffff, black = 0x000000;

bool inLabelBox(int x, int y) { return x >= labelLeft && x < labelRight && y >= labelTop && y < labelBottom; }

}  // namespace

ExpectedPicture& ExpectedPicture::square(double x, double y, double angle) {
    squares.push_back(Square{x * width, y * height, angle});
    return *this;
}

// By the pixel's centre: inside a square black, outside white, on an edge either.
ExpectedPicture::Shade ExpectedPicture::expected(int x, int y) const {
    Shade shade = Shade::White;
    for (const Square& s : squares) {
        double dx = x + 0.5 - s.centreX, dy = y + 0.5 - s.centreY;
        // Turn back by the angle: y grows downwards, so a positive angle turns clockwise on screen.
        double u = dx * std::cos(s.angle) + dy * std::sin(s.angle);
        double v = -dx * std::sin(s.angle) + dy * std::cos(s.angle);
        double extent = std::max(std::fabs(u), std::fabs(v));
        if (extent < halfSide - edgeTolerance) return Shade::Black;
        if (extent <= halfSide + edgeTolerance) shade = Shade::Either;
    }
    return shade;
}

std::string ExpectedPicture::mismatch(const XwdImage& image, int left, int top) const {
    if (left < 0 || top < 0 || left + width > image.width() || top + height > image.height())
        return "the drawing lies outside the screen";
    std::ostringstream report;
    int wrong = 0, labelInk = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = image.rgb(left + x, top + y);
            Shade shade = expected(x, y);
            bool ok;
            if (shade == Shade::Either) {
                ok = pixel == white || pixel == black;
            } else if (shade == Shade::White && inLabelBox(x, y) && !squares.empty()) {
                ok = pixel == white || pixel == black;
                labelInk += pixel == black;
            } else {
                ok = pixel == (shade == Shade::Black ? black : white);
            }
            if (!ok && ++wrong <= 5)
                report << " (" << x << "," << y << ") is " << std::hex << pixel << std::dec << ";";
        }
    }
    if (wrong > 0) report << " " << wrong << " pixels differ.";
    if (!squares.empty() && labelInk < labelMinimumInk) report << " No label (" << labelInk << " black pixels).";
    return report.str();
}
