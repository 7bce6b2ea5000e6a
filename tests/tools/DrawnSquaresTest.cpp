// The square finder that the window tests rely on, on pictures drawn here:
// it must find turned squares and refuse shapes that are not squares.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/DrawnSquares.h"
#include "support/XwdImage.h"

namespace {

// A 640 by 480 white picture with the shapes drawn black, without smoothing,
// as ImageMagick's draw primitives; ink in the label's corner when asked.
XwdImage picture(const std::vector<std::string>& shapes, bool label = true) {
    std::vector<std::string> argv{"convert", "-size", "640x480", "xc:white", "+antialias", "-fill", "black"};
    if (label) argv.insert(argv.end(), {"-draw", "rectangle 10,2 60,9"});
    for (const std::string& shape : shapes) argv.insert(argv.end(), {"-draw", shape});
    argv.push_back("xwd:-");
    ChildProcess::Result r = ChildProcess::run(argv, {}, std::chrono::seconds(30));
    EXPECT_EQ(r.status, 0) << r.err;
    return XwdImage(r.out);
}

// A square of side 48 centred at (x, y), turned by degrees.
std::string square(int x, int y, int degrees) {
    return "translate " + std::to_string(x) + "," + std::to_string(y) + " rotate " + std::to_string(degrees) +
           " rectangle -24,-24 23,23";
}

}  // namespace

TEST(DrawnSquares, FindsTurnedSquaresWhereverTheyAre) {
    DrawnSquares drawing(picture({square(100, 100, 0), square(320, 240, 30), square(500, 400, 45)}), 0, 0);
    EXPECT_EQ(drawing.oddities(), "");
    ASSERT_EQ(drawing.squares().size(), 3u);
    EXPECT_NEAR(drawing.squares()[0].centreX, 100, 1);
    EXPECT_NEAR(drawing.squares()[1].centreY, 240, 1);
    EXPECT_NEAR(drawing.squares()[2].pixels, 48 * 48, 48);
}

TEST(DrawnSquares, ReadsTheDrawingAtItsPlaceInTheImage) {
    DrawnSquares drawing(picture({"rectangle 0,0 639,479"}, false), 0, 0);
    EXPECT_NE(drawing.oddities(), "") << "one black plane is no square";
    EXPECT_EQ(DrawnSquares(picture({}), 1, 0).oddities(), "the drawing lies outside the picture");
}

TEST(DrawnSquares, NamesEverythingThatIsNotASquareAndTheLabel) {
    struct Case {
        std::vector<std::string> shapes;
        bool label;
        std::string oddity;
    };
    const std::vector<Case> cases = {
        {{"circle 200,200 227,200"}, true, "is no square"},            // a disc of about the same area
        {{"rectangle 176,171 215,228"}, true, "is no square"},         // 40 by 58
        {{"rectangle 176,176 207,207"}, true, "is no square"},         // 32 by 32
        {{square(200, 200, 0), square(230, 210, 20)}, true, "is no square"},  // two that overlap
        {{square(200, 200, 10)}, false, "no label"},
        {{}, true, "a label without squares"},
        {{square(200, 200, 10), "fill gray point 400,400"}, true, "neither black nor white"},
    };
    for (const Case& c : cases) {
        std::string oddities = DrawnSquares(picture(c.shapes, c.label), 0, 0).oddities();
        EXPECT_NE(oddities.find(c.oddity), std::string::npos) << c.oddity << ": " << oddities;
    }
    EXPECT_EQ(DrawnSquares(picture({}, false), 0, 0).oddities(), "") << "plain white is a drawing without objects";
}
