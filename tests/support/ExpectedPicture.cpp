#include "support/ExpectedPicture.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

namespace {

const double halfSide = 24;
// Pixels whose centre lies this close to a square's edge may go either way
// after rounding.
const double edgeTolerance = 0.05;
// An ellipse is drawn as many straight edges, whose corners lie on it: pixels
// this close to the true curve may go either way.
const double ellipseEdgeTolerance = 1.0;
// Where the label's glyphs may fall: its base line starts at (10, 10) and
// Helvetica 12 rises about 9 pixels above it.
const int labelLeft = 8, labelRight = 72, labelTop = 0, labelBottom = 14;
// Fewer black pixels in the label's box than this means no readable label.
const int labelMinimumInk = 60;
const uint32_t white = 0xffffff, black = 0x000000;
// A touch's circle: its radius, how far rasterised lines may lie off it, and
// how much of its ring must be blue (a whole ring of 16 pixels' radius is
// about 90 pixels, 8-connected).
const double touchRadius = 16, ringTolerance = 1.5;
const int ringMinimumInk = 72;

bool inLabelBox(int x, int y) { return x >= labelLeft && x < labelRight && y >= labelTop && y < labelBottom; }

// A blob's middle grey, as the renderer rounds it.
bool isGrey(uint32_t pixel) {
    uint32_t r = pixel >> 16, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
    return r == g && g == b && r >= 0x7e && r <= 0x81;
}

// The overlay's blue (0.12, 0.37, 0.75), as the renderer rounds it.
bool isBlue(uint32_t pixel) {
    auto near = [](uint32_t value, uint32_t target) { return value + 2 >= target && value <= target + 2; };
    return near(pixel >> 16, 0x1f) && near((pixel >> 8) & 0xff, 0x5e) && near(pixel & 0xff, 0xbf);
}

// A point relative to a shape's centre in the shape's own axes: turned back
// by its angle. y grows downwards, so a positive angle turns clockwise on screen.
std::pair<double, double> turnedBack(double dx, double dy, double angle) {
    return {dx * std::cos(angle) + dy * std::sin(angle), -dx * std::sin(angle) + dy * std::cos(angle)};
}

}  // namespace

ExpectedPicture& ExpectedPicture::square(double x, double y, double angle) {
    squares.push_back(Square{x * width, y * height, angle});
    return *this;
}

ExpectedPicture& ExpectedPicture::blob(double x, double y, double angle, double blobWidth, double blobHeight) {
    ellipses.push_back(Ellipse{x * width, y * height, angle, blobWidth * width / 2, blobHeight * height / 2});
    return *this;
}

ExpectedPicture& ExpectedPicture::touch(double x, double y) {
    circles.push_back(Circle{std::round(x * width) + 0.5, std::round(y * height) + 0.5});
    return *this;
}

ExpectedPicture& ExpectedPicture::text(Ink ink, TextColour colour) {
    texts.push_back(Text{std::move(ink), colour});
    return *this;
}

bool ExpectedPicture::onRing(const Circle& c, int x, int y) {
    double fromCentre = std::hypot(x + 0.5 - c.centreX, y + 0.5 - c.centreY);
    return std::fabs(fromCentre - touchRadius) <= ringTolerance;
}

// The last text drawn at a pixel decides it; between their strokes, and
// where no text lies, what is beneath them.
unsigned ExpectedPicture::expected(int x, int y) const {
    for (auto text = texts.rbegin(); text != texts.rend(); ++text)
        if (text->ink[y][x] == '#') return text->colour == TextColour::Blue ? Blue : White;
    return beneathTexts(x, y);
}

// Circles lie on the squares; a pixel on a ring may be blue or what lies beneath.
unsigned ExpectedPicture::beneathTexts(int x, int y) const {
    unsigned shade = beneathSquares(x, y);
    for (const Circle& c : circles)
        if (onRing(c, x, y)) shade |= Blue;
    return shade;
}

// By the pixel's centre: inside a square black, on its edge black or what
// lies beneath, outside what lies beneath.
unsigned ExpectedPicture::beneathSquares(int x, int y) const {
    unsigned shade = beneathEllipses(x, y);
    for (const Square& s : squares) {
        auto [u, v] = turnedBack(x + 0.5 - s.centreX, y + 0.5 - s.centreY, s.angle);
        double extent = std::max(std::fabs(u), std::fabs(v));
        if (extent < halfSide - edgeTolerance) return Black;
        if (extent <= halfSide + edgeTolerance) shade |= Black;
    }
    return shade;
}

// Inside an ellipse grey, on its edge grey or white, elsewhere white. The
// edge is measured along the ray from the centre through the pixel.
unsigned ExpectedPicture::beneathEllipses(int x, int y) const {
    unsigned shade = White;
    for (const Ellipse& e : ellipses) {
        auto [u, v] = turnedBack(x + 0.5 - e.centreX, y + 0.5 - e.centreY, e.angle);
        double q = std::sqrt(u * u / (e.halfWidth * e.halfWidth) + v * v / (e.halfHeight * e.halfHeight));
        double fromCentre = std::hypot(u, v);
        double edge = q > 0 ? fromCentre / q : std::min(e.halfWidth, e.halfHeight);
        if (fromCentre < edge - ellipseEdgeTolerance) return Grey;
        if (fromCentre <= edge + ellipseEdgeTolerance) shade |= Grey;
    }
    return shade;
}

std::string ExpectedPicture::mismatch(const XwdImage& image, int left, int top) const {
    if (left < 0 || top < 0 || left + width > image.width() || top + height > image.height())
        return "the drawing lies outside the screen";
    bool anythingTracked = !squares.empty() || !ellipses.empty();
    std::ostringstream report;
    int wrong = 0, labelInk = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = image.rgb(left + x, top + y);
            unsigned shade = expected(x, y);
            if (anythingTracked && inLabelBox(x, y)) {
                shade |= Black;
                labelInk += pixel == black;
            }
            bool ok = ((shade & White) && pixel == white) || ((shade & Black) && pixel == black) ||
                      ((shade & Grey) && isGrey(pixel)) || ((shade & Blue) && isBlue(pixel));
            if (!ok && ++wrong <= 5)
                report << " (" << x << "," << y << ") is " << std::hex << pixel << std::dec << ";";
        }
    }
    if (wrong > 0) report << " " << wrong << " pixels differ.";
    if (anythingTracked && labelInk < labelMinimumInk) report << " No label (" << labelInk << " black pixels).";
    return report.str() + missingCircles(image, left, top);
}

std::string ExpectedPicture::missingCircles(const XwdImage& image, int left, int top) const {
    std::ostringstream report;
    for (const Circle& c : circles) {
        int ink = 0;
        for (int y = std::max(0, int(c.centreY - touchRadius - 2));
             y < std::min(height, int(c.centreY + touchRadius + 2)); ++y)
            for (int x = std::max(0, int(c.centreX - touchRadius - 2));
                 x < std::min(width, int(c.centreX + touchRadius + 2)); ++x)
                ink += onRing(c, x, y) && isBlue(image.rgb(left + x, top + y));
        if (ink < ringMinimumInk)
            report << " The circle round (" << c.centreX - 0.5 << "," << c.centreY - 0.5 << ") has " << ink
                   << " blue pixels.";
    }
    return report.str();
}
