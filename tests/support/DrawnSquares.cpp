#include "support/DrawnSquares.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

const double pi = 3.141592653589793;
const double halfSide = 24;
const int reach = 36;  // a turned square's pixels lie this close to its centre
// Edge pixels go either way; a centre and an angle found to a fraction of a
// pixel and half a degree leave at most this share of a square in doubt.
// A disc or a rectangle of the same area differs by far more.
const double allowedDisagreement = 0.04;
const int labelRight = 72, labelBottom = 14;  // the label's corner, as in ExpectedPicture
const int labelMinimumInk = 60;
const uint32_t white = 0xffffff, black = 0x000000;

bool inLabelCorner(int x, int y) { return x < labelRight && y < labelBottom; }

struct Region {
    std::vector<std::pair<int, int>> pixels;
    double centreX = 0, centreY = 0;
};

// Pixels of the region that the square at its centre turned by angle would
// not cover, plus pixels that it would cover and the region lacks.
int disagreement(const Region& region, const std::vector<int>& label, int labelValue, double angle) {
    int count = 0;
    double c = std::cos(angle), s = std::sin(angle);
    int x0 = int(region.centreX) - reach, y0 = int(region.centreY) - reach;
    for (int y = y0; y <= y0 + 2 * reach; ++y) {
        for (int x = x0; x <= x0 + 2 * reach; ++x) {
            double dx = x + 0.5 - region.centreX, dy = y + 0.5 - region.centreY;
            double u = dx * c + dy * s, v = -dx * s + dy * c;
            bool inSquare = std::max(std::fabs(u), std::fabs(v)) < halfSide;
            bool inRegion = x >= 0 && y >= 0 && x < DrawnSquares::width && y < DrawnSquares::height &&
                            label[y * DrawnSquares::width + x] == labelValue;
            count += inSquare != inRegion;
        }
    }
    return count;
}

}  // namespace

DrawnSquares::DrawnSquares(const XwdImage& image, int left, int top) {
    std::ostringstream report;
    if (left < 0 || top < 0 || left + width > image.width() || top + height > image.height()) {
        odd = "the drawing lies outside the picture";
        return;
    }
    // 0: white or label corner, -1: black not yet in a region, n > 0: region n.
    std::vector<int> label(width * height, 0);
    int labelInk = 0, otherColours = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = image.rgb(left + x, top + y);
            if (pixel != white && pixel != black && ++otherColours <= 3)
                report << " (" << x << "," << y << ") is " << std::hex << pixel << std::dec << ";";
            if (pixel != black) continue;
            if (inLabelCorner(x, y))
                ++labelInk;
            else
                label[y * width + x] = -1;
        }
    }
    if (otherColours > 0) report << " " << otherColours << " pixels neither black nor white;";

    std::vector<Region> regions;
    for (int start = 0; start < width * height; ++start) {
        if (label[start] != -1) continue;
        Region region;
        int value = int(regions.size()) + 1;
        std::vector<int> pending{start};
        label[start] = value;
        while (!pending.empty()) {
            int at = pending.back();
            pending.pop_back();
            int x = at % width, y = at / width;
            region.pixels.push_back({x, y});
            const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto& step : steps) {
                int nx = x + step[0], ny = y + step[1];
                if (nx < 0 || ny < 0 || nx >= width || ny >= height || label[ny * width + nx] != -1) continue;
                label[ny * width + nx] = value;
                pending.push_back(ny * width + nx);
            }
        }
        for (const auto& [x, y] : region.pixels) {
            region.centreX += x + 0.5;
            region.centreY += y + 0.5;
        }
        region.centreX /= double(region.pixels.size());
        region.centreY /= double(region.pixels.size());
        regions.push_back(region);
    }

    for (std::size_t i = 0; i < regions.size(); ++i) {
        const Region& region = regions[i];
        int best = int(region.pixels.size()) + int(4 * halfSide * halfSide);
        // A square looks the same after a quarter turn.
        for (double degrees = 0; degrees < 90; degrees += 0.5)
            best = std::min(best, disagreement(region, label, int(i) + 1, degrees * pi / 180));
        if (best <= allowedDisagreement * 4 * halfSide * halfSide)
            found.push_back(Square{region.centreX, region.centreY, int(region.pixels.size())});
        else
            report << " a region of " << region.pixels.size() << " pixels around (" << int(region.centreX) << ","
                   << int(region.centreY) << ") is no square (" << best << " pixels disagree);";
    }
    if (!found.empty() && labelInk < labelMinimumInk) report << " no label (" << labelInk << " black pixels);";
    if (found.empty() && labelInk > 0) report << " a label without squares;";
    odd = report.str();
}
