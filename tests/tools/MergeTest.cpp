// marovin-merge's parts that need no network: its command line, the
// calibration and rectangle mapping, the session table, the id pool, the
// silence watch and the datagram size a route takes (which sends nothing).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/common/OptionParser.h"
#include "tools/merge/InputMapping.h"
#include "tools/merge/MergeOptions.h"
#include "tools/merge/PathRoom.h"
#include "tools/merge/MergeTable.h"
#include "tools/merge/RectangleMapping.h"
#include "tools/merge/SilenceWatch.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioObject.h"

using namespace std::chrono_literals;

namespace {

// Drives the merge tool's parts one at a time and compares them with results worked out by hand.
// Two helpers turn a list of arguments into parsed options or into the text of the refusal, so
// accepted and refused command lines take the same path. The mappings are checked as pure
// functions, while the session table, id pool and silence watch go through short sequences in
// which each step depends on the ones before. Time reaches the silence watch as plain values, so
// nothing here sleeps.
MergeOptions merge(std::vector<std::string> args) {
    args.insert(args.begin(), "marovin-merge");
    // These pointers borrow from the strings in args, so args must not change once the loop has
    // run. No null pointer ends the array, as one would in main, so only the count says where it
    // stops.
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    return MergeOptions::parse(static_cast<int>(argv.size()), argv.data());
}

// Catches OptionError alone: another exception leaves the helper and fails the test. The text
// returned for an accepted line matches no expected message, so a line wrongly accepted shows up
// as such in the failure.
std::string errorOf(std::vector<std::string> args) {
    try {
        merge(std::move(args));
    } catch (const OptionError& error) {
        return error.what();
    }
    return "(accepted)";
}

// As a float this is 3.14159274, a little above the real value, and 2 * pi below is the float
// bound the angle checks use for a whole turn.
const float pi = static_cast<float>(M_PI);

}  // namespace

TEST(MergeOptions, ReadsInputsWithAndWithoutRectanglesAndTheDestination) {
    // Mixes the "--in VALUE" and "--in=VALUE" spellings. The values differ from the defaults in
    // the next test, so an option that was parsed but not stored would be noticed.
    MergeOptions o = merge({"--in", "3334:0,0,0.5,1", "--in=3335:0.5,0.25,0.5,0.75", "--in", "3336", "--to",
                            "localhost:3333", "--source", "wall", "--fps", "60", "--timeout", "2.5",
                            "--full-state", "3", "--buffer", "65507", "--out-version", "2"});
    // Stops the test here, because the lines below index three inputs and would read past the end
    // of a shorter list.
    ASSERT_EQ(o.inputs.size(), 3u);
    EXPECT_EQ(o.inputs[0].port, 3334);
    EXPECT_FLOAT_EQ(o.inputs[0].area.width, 0.5f);
    EXPECT_FLOAT_EQ(o.inputs[0].area.height, 1.0f);
    EXPECT_EQ(o.inputs[1].port, 3335);
    EXPECT_FLOAT_EQ(o.inputs[1].area.x, 0.5f);
    EXPECT_FLOAT_EQ(o.inputs[1].area.y, 0.25f);
    EXPECT_FLOAT_EQ(o.inputs[1].area.height, 0.75f);
    // Without a rectangle the input covers the whole output.
    EXPECT_FLOAT_EQ(o.inputs[2].area.x, 0.0f);
    EXPECT_FLOAT_EQ(o.inputs[2].area.width, 1.0f);
    EXPECT_FLOAT_EQ(o.inputs[2].area.height, 1.0f);
    EXPECT_EQ(o.host, "localhost");
    EXPECT_EQ(o.port, 3333);
    EXPECT_EQ(o.sourceName, "wall");
    EXPECT_EQ(o.framesPerSecond, 60);
    EXPECT_DOUBLE_EQ(o.timeoutSeconds, 2.5);
    EXPECT_EQ(o.fullStateSeconds, 3);
    EXPECT_EQ(o.bufferBytes, 65507);
    EXPECT_EQ(o.outVersion, TUIO::TuioVersion::v2);
}

TEST(MergeOptions, DefaultsAreTheDocumentedOnes) {
    // The shortest line that is accepted for merging: one input and a destination.
    MergeOptions o = merge({"--in", "3334", "--to", "127.0.0.1:3333"});
    EXPECT_EQ(o.sourceName, "");
    // Zero stands for "not given" and cannot be typed: --fps starts at 1 and --buffer at 576, as
    // the refusals below show.
    EXPECT_EQ(o.framesPerSecond, 0);
    EXPECT_DOUBLE_EQ(o.timeoutSeconds, 5);
    EXPECT_EQ(o.fullStateSeconds, 0);
    EXPECT_EQ(o.bufferBytes, 0) << "what the route to the destination takes";
    EXPECT_EQ(o.outVersion, TUIO::TuioVersion::v1);
    // Help and version are accepted alone, although a line without --in or --to is otherwise
    // refused.
    EXPECT_TRUE(merge({"--help"}).help);
    EXPECT_TRUE(merge({"--version"}).version);
}

// To this machine a frame fits in the largest datagram there is; where the
// route is not known, the usual 1500 bytes.
TEST(PathRoom, IsWhatTheRouteCarriesWhole) {
    using TUIO::TuioEndpoint;
    // 65507 is the largest IPv4 packet, 65535 bytes, less 20 bytes of IP header and 8 of UDP
    // header.
    EXPECT_EQ(pathRoom(TuioEndpoint::udp("127.0.0.1", 3333)), 65507);
    EXPECT_EQ(pathRoom(TuioEndpoint::udp("localhost", 3333)), 65507);
    EXPECT_EQ(pathRoom(TuioEndpoint::udp("255.255.255.255", 3333)), 1500)
        << "a socket without SO_BROADCAST has no route there";
}

// Each case breaks one rule and names the part of the message that tells the user which, mostly
// with the offending value quoted back.
TEST(MergeOptions, RefusesWhatItCannotUseWithALineThatSaysWhy) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // Among the rectangles, 0.6 plus a width of 0.5 reaches 1.1 and leaves the unit square, -0.1
    // starts before it, and a width of 0 covers nothing. The nan case matters because nan compares
    // false with every bound, so a check that only looks for values too small or too large would
    // let it pass.
    const std::vector<Case> cases = {
        {{"--to", "127.0.0.1:3333"}, "at least one --in"},
        {{"--in", "3334"}, "--to HOST:PORT is needed"},
        {{"--in", "0", "--to", "h:1"}, "--in wants a whole number from 1 to 65535, not '0'"},
        {{"--in", "3334:0,0,0.5", "--to", "h:1"}, "--in wants PORT or PORT:X,Y,W,H"},
        {{"--in", "3334:0,0,0.5,1,", "--to", "h:1"}, "not '0,0,0.5,1,'"},
        {{"--in", "3334:0.6,0,0.5,1", "--to", "h:1"}, "inside the unit square, not '0.6,0,0.5,1'"},
        {{"--in", "3334:0,0,0,1", "--to", "h:1"}, "not '0,0,0,1'"},
        {{"--in", "3334:0,-0.1,1,1", "--to", "h:1"}, "not '0,-0.1,1,1'"},
        {{"--in", "3334:0,0,1,nan", "--to", "h:1"}, "not '0,0,1,nan'"},
        {{"--in", "3334:0,0,1,x", "--to", "h:1"}, "not '0,0,1,x'"},
        {{"--in", "3334", "--in", "3334:0,0,0.5,1", "--to", "h:1"}, "names port 3334 twice"},
        {{"--in", "3334", "--to", "3333"}, "--to wants HOST:PORT, not '3333'"},
        {{"--in", "3334", "--to", ":3333"}, "--to wants HOST:PORT, not ':3333'"},
        {{"--in", "3334", "--to", "h:99999"}, "--to wants a whole number from 1 to 65535, not '99999'"},
        {{"--in", "3334", "--to", "h:1", "--source", "a@b"}, "--source wants a name without '@'"},
        {{"--in", "3334", "--to", "h:1", "--fps", "0"}, "--fps wants a whole number from 1 to 1000"},
        {{"--in", "3334", "--to", "h:1", "--timeout", "0"}, "--timeout wants seconds"},
        {{"--in", "3334", "--to", "h:1", "--buffer", "100"}, "--buffer wants a whole number from 576"},
        {{"--in", "3334", "--to", "h:1", "extra"}, "unexpected argument 'extra'"},
        {{"--in", "3334", "--to", "h:1", "--out-version", "1.1"},
         "--out-version wants 1 (TUIO 1.1) or 2 (TUIO 2.0), not '1.1'"},
        {{"--in", "3334", "--to", "h:1", "--frobnicate"}, "--frobnicate"},
    };
    for (const Case& c : cases) {
        std::string error = errorOf(c.args);
        // A search, not an equality: the case holds only part of the message.
        EXPECT_NE(error.find(c.says), std::string::npos) << "said: " << error;
    }
}

TEST(MergeOptions, MirrorsAndTurnsChangeTheLatestInput) {
    // Order carries the meaning here. "--mirror x --turn 90" belongs to 3334, both mirrors to
    // 3335, and 3336 gets only its turn, so nothing may leak from one input to the next.
    MergeOptions o = merge({"--in", "3334", "--mirror", "x", "--turn", "90", "--in", "3335:0.5,0,0.5,1", "--mirror",
                            "y", "--mirror", "x", "--in", "3336", "--turn=270", "--to", "h:1"});
    ASSERT_EQ(o.inputs.size(), 3u);
    // Turns are kept as quarter turns: 90 degrees is 1, 270 is 3, and an input without --turn has
    // 0.
    struct Expected {
        bool mirrorX, mirrorY;
        int quarterTurns;
    } expected[] = {{true, false, 1}, {true, true, 0}, {false, false, 3}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(o.inputs[i].port);
        EXPECT_EQ(o.inputs[i].calibration.mirrorX, expected[i].mirrorX);
        EXPECT_EQ(o.inputs[i].calibration.mirrorY, expected[i].mirrorY);
        EXPECT_EQ(o.inputs[i].calibration.quarterTurns, expected[i].quarterTurns);
    }
    // Mirrors given after an input leave its rectangle alone.
    EXPECT_FLOAT_EQ(o.inputs[1].area.x, 0.5f);

    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // Repeats are errors instead of adding up: a second mirror in x does not cancel the first, and
    // 90 followed by 180 does not make 270. Mirrors in different axes may be combined, as above.
    const std::vector<Case> cases = {
        {{"--mirror", "x", "--in", "3334", "--to", "h:1"}, "--mirror follows the --in it changes"},
        {{"--turn", "90", "--in", "3334", "--to", "h:1"}, "--turn follows the --in it changes"},
        {{"--in", "3334", "--mirror", "z", "--to", "h:1"}, "--mirror wants x or y, not 'z'"},
        {{"--in", "3334", "--mirror", "x", "--mirror", "x", "--to", "h:1"}, "--mirror x is given twice for port 3334"},
        {{"--in", "3334", "--turn", "45", "--to", "h:1"}, "--turn wants 90, 180 or 270 (degrees clockwise), not '45'"},
        {{"--in", "3334", "--turn", "0", "--to", "h:1"}, "--turn wants 90, 180 or 270 (degrees clockwise), not '0'"},
        {{"--in", "3334", "--turn", "-90", "--to", "h:1"},
         "--turn wants 90, 180 or 270 (degrees clockwise), not '-90'"},
        {{"--in", "3334", "--turn", "90", "--turn", "180", "--to", "h:1"}, "--turn is given twice for port 3334"},
    };
    // Compares the whole message, unlike the test above, so a change of wording must be made here
    // too.
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.args), c.says);
}

// What a calibration makes of one input entity at (0.2, 0.1) moving at
// (0.4, -0.1) per second, turned by 0.5 radians and turning at 0.25 turns
// per second, and of a blob 0.2 wide and 0.1 high along its own axes: a
// quarter turn clockwise takes (x, y) to (1 - y, x), a mirror in x takes x
// to 1 - x and an angle a to pi - a, a mirror in y y to 1 - y and a to -a.
TEST(InputMapping, MirrorsThenTurnsTheInputsSquareBeforeItsRectangle) {
    // Holds the setup first and then the expected results, in the output's coordinates; the input
    // values are the same for every case and stand in the loop.
    struct Case {
        const char* name;
        MergeCalibration calibration;
        MergeRectangle area;
        float x, y, xSpeed, ySpeed, angle, rotation, width, height;
    };
    const MergeRectangle whole{}, rightHalf{0.5f, 0, 0.5f, 1};
    // The case with a mirror and a turn fixes their order. Mirroring (0.2, 0.1) in x gives (0.8,
    // 0.1), and the quarter turn makes that (0.9, 0.8); turning first would end at (0.1, 0.2). One
    // mirror reverses the sense of rotation, two restore it, and turns leave it alone.
    const Case cases[] = {
        {"as it is", {}, whole, 0.2f, 0.1f, 0.4f, -0.1f, 0.5f, 0.25f, 0.2f, 0.1f},
        {"mirrored in x", {true, false, 0}, whole, 0.8f, 0.1f, -0.4f, -0.1f, pi - 0.5f, -0.25f, 0.2f, 0.1f},
        {"mirrored in y", {false, true, 0}, whole, 0.2f, 0.9f, 0.4f, 0.1f, 2 * pi - 0.5f, -0.25f, 0.2f, 0.1f},
        {"mirrored in both", {true, true, 0}, whole, 0.8f, 0.9f, -0.4f, 0.1f, pi + 0.5f, 0.25f, 0.2f, 0.1f},
        {"a quarter turn", {false, false, 1}, whole, 0.9f, 0.2f, 0.1f, 0.4f, pi / 2 + 0.5f, 0.25f, 0.2f, 0.1f},
        {"a half turn", {false, false, 2}, whole, 0.8f, 0.9f, -0.4f, 0.1f, pi + 0.5f, 0.25f, 0.2f, 0.1f},
        {"three quarters", {false, false, 3}, whole, 0.1f, 0.8f, -0.1f, -0.4f, 3 * pi / 2 + 0.5f, 0.25f, 0.2f, 0.1f},
        {"mirrored in x, then a quarter turn",
         {true, false, 1},
         whole,
         0.9f,
         0.8f,
         0.1f,
         -0.4f,
         3 * pi / 2 - 0.5f,
         -0.25f,
         0.2f,
         0.1f},
        // Into the right half: x halves after the turn, so the blob's width,
        // which now lies near y, shrinks less than its height.
        {"a quarter turn into the right half",
         {false, false, 1},
         rightHalf,
         0.95f,
         0.2f,
         0.05f,
         0.4f,
         pi / 2 + 0.5f,
         0.25f,
         0.2f * std::hypot(0.5f * std::cos(pi / 2 + 0.5f), std::sin(pi / 2 + 0.5f)),
         0.1f * std::hypot(0.5f * std::cos(pi + 0.5f), std::sin(pi + 0.5f))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputMapping m(c.calibration, c.area);
        // A velocity takes the same mirrors and turns as a position but none of the offsets: a
        // quarter turn makes (0.4, -0.1) into (0.1, 0.4), with no "1 -" in it.
        InputMapping::Point p = m.position(0.2f, 0.1f), v = m.velocity(0.4f, -0.1f);
        EXPECT_NEAR(p.x, c.x, 1e-6);
        EXPECT_NEAR(p.y, c.y, 1e-6);
        EXPECT_NEAR(v.x, c.xSpeed, 1e-6);
        EXPECT_NEAR(v.y, c.ySpeed, 1e-6);
        EXPECT_NEAR(m.angle(0.5f), c.angle, 1e-6);
        EXPECT_FLOAT_EQ(m.rotation(0.25f), c.rotation);
        // Sizes need the blob's angle in the input, because a rectangle that is not square in
        // scale stretches each direction differently. The height's axis lies a quarter turn beyond
        // the width's.
        EXPECT_NEAR(m.width(0.2f, 0.5f), c.width, 1e-6);
        EXPECT_NEAR(m.height(0.1f, 0.5f), c.height, 1e-6);
        // Calibration keeps lengths: the change of speed scales as the rectangle scales the motion.
        EXPECT_NEAR(m.motionAccel(2.0f, 0.4f, -0.1f), 2.0f * std::hypot(c.xSpeed, c.ySpeed) / std::hypot(0.4f, 0.1f),
                    1e-6);
    }
}

// Angles stay within a whole turn, also where the mirror or turn crosses it.
TEST(InputMapping, KeepsAnglesWithinAWholeTurn) {
    // 2 plus three quarter turns is about 6.71, past a whole turn of 6.28, so 0.43 is left.
    EXPECT_NEAR(InputMapping({false, false, 3}).angle(2.0f), 3 * pi / 2 + 2 - 2 * pi, 1e-6);
    // The mirror negates the angle, and minus zero must come out as 0, not as a whole turn.
    EXPECT_NEAR(InputMapping({false, true, 0}).angle(0.0f), 0.0f, 1e-6);
    // pi - (2 * pi - 0.5) is negative, so a whole turn is added. The tolerance is wider because
    // floats of this size lie about 5e-7 apart and the rounding of several steps adds up.
    EXPECT_NEAR(InputMapping({true, false, 0}).angle(2 * pi - 0.5f), pi + 0.5f, 1e-5);
    // These angles sit close to both ends of the range. Adding 2 * pi to something like -1e-7
    // rounds to 2 * pi itself in float, which the strict upper bound below refuses.
    for (float angle : {0.0f, 1e-7f, 3.0f, 2 * pi - 1e-6f}) {
        // Both mirrors together make half a turn, so the four turns begin at pi, 3 * pi / 2, 0 and
        // pi / 2.
        for (int turns = 0; turns < 4; ++turns) {
            float mapped = InputMapping({true, true, turns}).angle(angle);
            EXPECT_GE(mapped, 0.0f) << angle << " " << turns;
            EXPECT_LT(mapped, 2 * pi) << angle << " " << turns;
        }
    }
}

TEST(RectangleMapping, MovesPositionsAndScalesVelocitiesIntoTheRectangle) {
    // Positions become 0.5 + 0.5 * x and 0.25 + 0.75 * y, so the ends 0 and 1 land exactly on the
    // rectangle's edges.
    RectangleMapping right({0.5f, 0.25f, 0.5f, 0.75f});
    EXPECT_FLOAT_EQ(right.x(0), 0.5f);
    EXPECT_FLOAT_EQ(right.x(1), 1.0f);
    EXPECT_FLOAT_EQ(right.x(0.5f), 0.75f);
    EXPECT_FLOAT_EQ(right.y(0), 0.25f);
    EXPECT_FLOAT_EQ(right.y(1), 1.0f);
    // Speeds are scaled without the offset: 0.4 * 0.5 across and 0.4 * 0.75 down.
    EXPECT_FLOAT_EQ(right.xSpeed(0.4f), 0.2f);
    EXPECT_FLOAT_EQ(right.ySpeed(0.4f), 0.3f);
    // The whole square maps every value to itself.
    RectangleMapping whole;
    EXPECT_FLOAT_EQ(whole.x(0.3f), 0.3f);
    EXPECT_FLOAT_EQ(whole.motionAccel(2.0f, 0.1f, 0.2f), 2.0f);
    EXPECT_FLOAT_EQ(whole.width(0.2f, 1.0f), 0.2f);
    EXPECT_FLOAT_EQ(whole.blobArea(0.04f), 0.04f);
}

TEST(RectangleMapping, ScalesAccelerationAsTheSpeedOfItsMotion) {
    // The factor is the length of the scaled velocity over that of the original: moving along x at
    // 0.3, it is 0.15 / 0.3. At rest this would be zero over zero, which is why that case has a
    // rule of its own.
    RectangleMapping half({0, 0, 0.5f, 1});
    // Along x the speed halves, along y it stays: so does its change.
    EXPECT_FLOAT_EQ(half.motionAccel(2.0f, 0.3f, 0), 1.0f);
    EXPECT_FLOAT_EQ(half.motionAccel(2.0f, 0, 0.3f), 2.0f);
    // Diagonal: the speed goes from 1 to sqrt(0.5^2 + 1) / sqrt(2) of itself.
    EXPECT_NEAR(half.motionAccel(1.0f, 0.1f, 0.1f), std::sqrt(1.25f) / std::sqrt(2.0f), 1e-6);
    // At rest there is no direction: the mean scale.
    EXPECT_NEAR(half.motionAccel(1.0f, 0, 0), std::sqrt(0.5f), 1e-6);
}

TEST(RectangleMapping, ScalesABlobsSizeAlongItsOwnAxesAndItsAreaByTheRectangles) {
    // An axis at angle a is stretched by sqrt((0.5 * cos a)^2 + (1 * sin a)^2) in this rectangle.
    RectangleMapping wide({0, 0, 0.5f, 1});
    // Unturned, the width lies along x and the height along y.
    EXPECT_FLOAT_EQ(wide.width(0.2f, 0), 0.1f);
    EXPECT_FLOAT_EQ(wide.height(0.2f, 0), 0.2f);
    // A quarter turn swaps the axes.
    EXPECT_NEAR(wide.width(0.2f, pi / 2), 0.2f, 1e-6);
    EXPECT_NEAR(wide.height(0.2f, pi / 2), 0.1f, 1e-6);
    // At an eighth of a turn each axis is stretched by the mean of the squares.
    EXPECT_NEAR(wide.width(1.0f, pi / 4), std::sqrt((0.25f + 1.0f) / 2), 1e-6);
    // The area needs no angle: it scales by the rectangle's width times its height, 0.08 * 0.5 *
    // 1.
    EXPECT_FLOAT_EQ(wide.blobArea(0.08f), 0.04f);
}

TEST(SessionTable, KeepsEqualSessionIdsOfTwoTrackersApartAndHandsThemOver) {
    // The key is the source, the profile and the tracker's own session id; the entity stored under
    // it carries the session id used in the output, here 100 and up.
    SessionTable table;
    // left and secondOnLeft differ only in the second number, left and right only in the first, so
    // both must take part in the comparison.
    const SourceKey left{0, 0}, right{1, 0}, secondOnLeft{0, 1};
    EXPECT_TRUE(
        table.insert({left, profileOf<TUIO::TuioObject>, 7}, std::make_unique<TUIO::TuioObject>(100, 1, 0.1f, 0.1f, 0)));
    EXPECT_TRUE(
        table.insert({right, profileOf<TUIO::TuioObject>, 7}, std::make_unique<TUIO::TuioObject>(101, 1, 0.6f, 0.1f, 0)));
    EXPECT_TRUE(table.insert({secondOnLeft, profileOf<TUIO::TuioObject>, 7},
                             std::make_unique<TUIO::TuioObject>(102, 1, 0.2f, 0.2f, 0)));
    // The same session id in another profile of the same tracker is another entity too.
    EXPECT_TRUE(table.insert({left, profileOf<TUIO::TuioCursor>, 7}, std::make_unique<TUIO::TuioCursor>(103, 0, 0.3f, 0.3f)));
    // A key already present is refused and the first entity stays: the lookup below still finds
    // 100, not 104.
    EXPECT_FALSE(table.insert({left, profileOf<TUIO::TuioObject>, 7}, std::make_unique<TUIO::TuioObject>(104, 1, 0, 0, 0)));
    ASSERT_EQ(table.size(), 4u);

    EXPECT_EQ(table.find<TUIO::TuioObject>({left, profileOf<TUIO::TuioObject>, 7})->getSessionID(), 100);
    EXPECT_EQ(table.find<TUIO::TuioObject>({right, profileOf<TUIO::TuioObject>, 7})->getSessionID(), 101);
    EXPECT_EQ(table.find<TUIO::TuioObject>({secondOnLeft, profileOf<TUIO::TuioObject>, 7})->getSessionID(), 102);
    EXPECT_EQ(table.find<TUIO::TuioCursor>({left, profileOf<TUIO::TuioCursor>, 7})->getSessionID(), 103);
    EXPECT_EQ(table.find<TUIO::TuioObject>({left, profileOf<TUIO::TuioObject>, 8}), nullptr);

    // Taking an entity moves its ownership to the caller and removes the key, so a second take
    // gives null.
    std::unique_ptr<TUIO::TuioContainer> taken = table.take({right, profileOf<TUIO::TuioObject>, 7});
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->getSessionID(), 101);
    EXPECT_EQ(table.take({right, profileOf<TUIO::TuioObject>, 7}), nullptr);
    EXPECT_EQ(table.size(), 3u);
}

TEST(SessionTable, HandsOverOneTrackersEntitiesOnly) {
    SessionTable table;
    const SourceKey left{0, 0}, right{1, 0}, secondOnLeft{0, 1};
    // Counts up over the insertions: left gets 100 to 102, right 103 to 105, secondOnLeft 106 to
    // 108, and left's object 109. The negative session id is there because a search of the
    // source's range that began at 0 would miss it.
    int32_t next = 100;
    for (const SourceKey& source : {left, right, secondOnLeft})
        for (int32_t session : {-5, 0, 9})
            table.insert({source, profileOf<TUIO::TuioCursor>, session}, std::make_unique<TUIO::TuioCursor>(next++, 0, 0, 0));
    table.insert({left, profileOf<TUIO::TuioObject>, 2}, std::make_unique<TUIO::TuioObject>(next++, 0, 0, 0, 0));

    auto taken = table.takeSource(left);
    // Collected into a set, so the test does not depend on the order in which the entities come
    // out.
    std::set<int32_t> outputs;
    for (auto& [key, out] : taken) {
        EXPECT_TRUE(key.source == left);
        outputs.insert(out->getSessionID());
    }
    EXPECT_EQ(outputs, (std::set<int32_t>{100, 101, 102, 109}));
    // Ten went in and the four of left came out, across both of its profiles.
    EXPECT_EQ(table.size(), 6u);
    EXPECT_NE(table.find<TUIO::TuioCursor>({secondOnLeft, profileOf<TUIO::TuioCursor>, -5}), nullptr);
    EXPECT_NE(table.find<TUIO::TuioCursor>({right, profileOf<TUIO::TuioCursor>, 9}), nullptr);
    EXPECT_TRUE(table.takeSource(left).empty());
}

TEST(IdPool, HandsOutTheLowestFreeId) {
    IdPool ids;
    EXPECT_EQ(ids.acquire(), 0);
    EXPECT_EQ(ids.acquire(), 1);
    EXPECT_EQ(ids.acquire(), 2);
    EXPECT_EQ(ids.acquire(), 3);
    // Released as 2, then 0, but handed out as 0, then 2: the lowest free id wins, not the one
    // free the longest.
    ids.release(2);
    ids.release(0);
    EXPECT_EQ(ids.acquire(), 0);
    EXPECT_EQ(ids.acquire(), 2);
    EXPECT_EQ(ids.acquire(), 4);
    // Releasing the top ids shrinks the range; an id never handed out is ignored.
    ids.release(4);
    ids.release(3);
    ids.release(17);
    // Only 0, 1 and 2 are in use at this point. Counting on from 3 shows that no id is handed out
    // twice and that 17 was not taken in as free.
    EXPECT_EQ(ids.acquire(), 3);
    EXPECT_EQ(ids.acquire(), 4);
    EXPECT_EQ(ids.acquire(), 5);
}

TEST(SilenceWatch, ReportsATrackerSilentBeyondTheTimeoutOnceAndItsReturn) {
    SilenceWatch watch(5s);
    // An arbitrary origin: the watch is given each moment, so the test's seconds are only
    // arithmetic.
    const SilenceWatch::Clock::time_point start{};
    const SourceKey left{0, 0}, right{1, 0};
    // A tracker heard for the first time is new, not returned, hence false.
    EXPECT_FALSE(watch.heard(left, start));
    EXPECT_FALSE(watch.heard(right, start));
    EXPECT_TRUE(watch.newlySilent(start + 5s).empty()) << "silent for exactly the timeout is not beyond it";
    EXPECT_FALSE(watch.heard(right, start + 4s));

    // left has been silent for 6 s, right for only 2 s since it was heard at 4 s.
    std::vector<SourceKey> silent = watch.newlySilent(start + 6s);
    ASSERT_EQ(silent.size(), 1u);
    EXPECT_TRUE(silent[0] == left);
    EXPECT_TRUE(watch.newlySilent(start + 7s).empty()) << "reported once";

    // right is now 6 s silent; left is still silent too but was reported before and is not
    // repeated.
    silent = watch.newlySilent(start + 10s);
    ASSERT_EQ(silent.size(), 1u);
    EXPECT_TRUE(silent[0] == right);

    EXPECT_TRUE(watch.heard(left, start + 11s)) << "the first thing heard after silence is a return";
    EXPECT_FALSE(watch.heard(left, start + 12s));
    EXPECT_TRUE(watch.newlySilent(start + 16s).empty());
    // left was last heard at 12 s, so its return has armed the watch again and it is reported a
    // second time. right, silent all along, is not.
    EXPECT_EQ(watch.newlySilent(start + 18s).size(), 1u);
}
