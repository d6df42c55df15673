// Line or box: lines, their dash pattern and boxes of every kind, clipped at
// the screen's edges.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/shapes_fixture.h"

namespace loopchase_test {
namespace {

// The pixels nearest the ideal line, both ends included: for every x from 2 to
// 9, y = 1 + 3/7 (x - 2) rounded (no ties occur).
TEST_F(PlatformScreen, LineIncludesBothEndsInEitherDirection) {
    const std::string expected = fixture(R"(
..........
..##......
....##....
......##..
........##
..........
)");
    line(2.0f, 1.0f, 9.0f, 4.0f);
    EXPECT_EQ(picture(0, 0, 10, 6, white_565), expected);

    platform::clear_screen();
    // Drawn backwards, the line must choose the same pixels.
    line(9.0f, 4.0f, 2.0f, 1.0f);
    EXPECT_EQ(picture(0, 0, 10, 6, white_565), expected);

    platform::clear_screen();
    // The ends round to (2, 1) and (9, 4) before the slope is taken. A slope worked out from the
    // unrounded values could pick other pixels in between.
    line(1.6f, 0.5f, 9.4f, 4.49f);  // the same ends after rounding
    EXPECT_EQ(picture(0, 0, 10, 6, white_565), expected);
}

TEST_F(PlatformScreen, SteepLineIsTheMirrorOfAFlatOne) {
    // Here y is the longer axis, so each row from 2 to 9 gets one pixel and x moves 3 columns over
    // 7 steps. It is the flat line above with x and y exchanged.
    line(1.0f, 2.0f, 4.0f, 9.0f);
    EXPECT_EQ(picture(0, 0, 6, 11, white_565), fixture(R"(
......
......
.#....
.#....
..#...
..#...
...#..
...#..
....#.
....#.
......
)"));
}

// The ends are whole numbers so that the expected pixel count can be worked out exactly; they
// become floats only for the call.
struct LineCase {
    int x1, y1, x2, y2;
};

// Every line is one pixel per step of its longer axis, with both ends lit.
const LineCase line_cases[] = {
    {5, 5, 5, 5},   {5, 5, 20, 5},  {20, 5, 5, 5},  {5, 5, 5, 20},   {5, 20, 5, 5},
    {5, 5, 20, 20}, {20, 20, 5, 5}, {20, 5, 5, 20}, {5, 5, 30, 12},  {30, 12, 5, 5},
    {5, 5, 12, 30}, {12, 30, 5, 5}, {30, 5, 5, 12}, {40, 40, 41, 39}, {0, 0, 639, 479},
};

// The count catches both gaps and doubled pixels at a step. From (5, 5) to (30, 12) the longer
// axis covers 25 steps, giving 26 pixels, and a line whose ends coincide gives one.
TEST_F(PlatformScreen, LineHasOnePixelPerStepOfItsLongerAxis) {
    for (const LineCase& c : line_cases) {
        SCOPED_TRACE(testing::Message() << "line (" << c.x1 << ", " << c.y1 << ")-(" << c.x2
                                        << ", " << c.y2 << ")");
        platform::clear_screen();
        line(static_cast<float>(c.x1), static_cast<float>(c.y1), static_cast<float>(c.x2),
             static_cast<float>(c.y2));
        EXPECT_EQ(pixel(c.x1, c.y1), white_565);
        EXPECT_EQ(pixel(c.x2, c.y2), white_565);
        EXPECT_EQ(lit_pixel_count(),
                  std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1)) + 1);
    }
}

TEST_F(PlatformScreen, LineToTheRightEdgeIsClippedAtX640) {
    // The end at x 640 is one past the last column, so 641 positions are asked for and 640 are
    // visible.
    line(0.0f, 168.0f, 640.0f, 168.0f, green);
    for (int x = 0; x < screen_width; ++x) {
        ASSERT_EQ(pixel(x, 168), green_565) << "x " << x;
    }
    EXPECT_EQ(lit_pixel_count(), screen_width);  // nothing spilt onto row 169
}

TEST_F(PlatformScreen, LinesAreClippedAtAllFourEdges) {
    line(-10.0f, 5.0f, 5.0f, 5.0f);       // left
    line(630.0f, 7.0f, 700.0f, 7.0f);     // right
    line(3.0f, -50.0f, 3.0f, 2.0f);       // top
    line(600.0f, 470.0f, 600.0f, 900.0f); // bottom
    int lit_on_row_5 = 0;
    int lit_on_row_7 = 0;
    for (int x = 0; x < screen_width; ++x) {
        lit_on_row_5 += pixel(x, 5) != 0 ? 1 : 0;
        lit_on_row_7 += pixel(x, 7) != 0 ? 1 : 0;
    }
    EXPECT_EQ(lit_on_row_5, 6);   // x 0 to 5
    EXPECT_EQ(lit_on_row_7, 10);  // x 630 to 639
    for (int y = 0; y <= 2; ++y) {
        EXPECT_EQ(pixel(3, y), white_565);
    }
    for (int y = 470; y < screen_height; ++y) {
        EXPECT_EQ(pixel(600, y), white_565);
    }
    // The four lines do not cross, so their visible lengths simply add up: 6, 10, rows 0 to 2, and
    // rows 470 to 479.
    EXPECT_EQ(lit_pixel_count(), 6 + 10 + 3 + 10);
}

TEST_F(PlatformScreen, ShapesWithANaNOrAnInfinityDrawNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // An infinity must reject the whole shape and not be clamped to an edge: a box from minus
    // infinity to x 10 would otherwise fill columns 0 to 10. The screen is not cleared between
    // values, since it has to stay black throughout.
    for (const float bad : {nan, inf, -inf}) {
        SCOPED_TRACE(testing::Message() << "value " << bad);
        line(bad, 5.0f, 20.0f, 5.0f);
        line(5.0f, 5.0f, 20.0f, bad);
        line(bad, bad, 20.0f, 30.0f);
        line(5.0f, bad, 20.0f, 30.0f);
        filled_box(bad, 0.0f, 10.0f, 10.0f);
        outline_box(0.0f, 0.0f, 10.0f, bad);
        circle(bad, 50.0f, 10.0f, -1);
        circle(50.0f, bad, 10.0f, 0);
        circle(50.0f, 50.0f, bad, -1);
        circle(50.0f, 50.0f, bad, 0);
        EXPECT_EQ(lit_pixel_count(), 0);
    }
}

TEST_F(PlatformScreen, DashPatternStartsWithBit15AtTheFirstPixel) {
    // Bits 15 and 14 light pixels 0 and 1, the next four are dark, six are lit and four are dark.
    // Pixel 16 starts the 16-bit pattern again, hence the two lit pixels near the end.
    platform::draw_line_or_box(0.0f, 0.0f, 19.0f, 0.0f, white, 0, 0xC3F0);  // 1100 0011 1111 0000
    EXPECT_EQ(picture(0, 0, 20, 1, white_565), "##....######....##..\n");
}

TEST_F(PlatformScreen, BoxOutlineAlongTheTitleFrame) {
    outline_box(1.0f, 30.0f, 639.0f, 50.0f);
    // ASSERT stops at the first wrong pixel, which avoids hundreds of messages for one missing
    // side.
    for (int x = 1; x <= 639; ++x) {
        ASSERT_EQ(pixel(x, 30), white_565) << "top, x " << x;
        ASSERT_EQ(pixel(x, 50), white_565) << "bottom, x " << x;
    }
    for (int y = 30; y <= 50; ++y) {
        ASSERT_EQ(pixel(1, y), white_565) << "left, y " << y;
        ASSERT_EQ(pixel(639, y), white_565) << "right, y " << y;
    }
    // The top and bottom rows are 639 pixels each. The sides cover 21 rows, but their corners
    // already belong to those rows, which leaves 19 each.
    EXPECT_EQ(lit_pixel_count(), 2 * 639 + 2 * 19);  // inside and column 0 stay black
}

TEST_F(PlatformScreen, BoxKindsIncludeBothCornersWhicheverWayRoundTheyCome) {
    const std::string outline = fixture(R"(
.......
.#####.
.#...#.
.#...#.
.#####.
.......
)");
    const std::string filled = fixture(R"(
.......
.#####.
.#####.
.#####.
.#####.
.......
)");
    struct Corners {
        float x1, y1, x2, y2;
    };
    // The third pair runs along the other diagonal, so x and y have to be put in order separately.
    // The last pair rounds to (1, 1) and (5, 4).
    for (const Corners& c : {Corners{1, 1, 5, 4}, Corners{5, 4, 1, 1}, Corners{1, 4, 5, 1},
                             Corners{0.5f, 1.4f, 5.49f, 3.5f}}) {
        SCOPED_TRACE(testing::Message() << "corners (" << c.x1 << ", " << c.y1 << ")-(" << c.x2
                                        << ", " << c.y2 << ")");
        platform::clear_screen();
        outline_box(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(picture(0, 0, 7, 6, white_565), outline);
        // The outline has to go first, or its pixels could hide a filled box that lacks its
        // border.
        platform::clear_screen();
        filled_box(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(picture(0, 0, 7, 6, white_565), filled);
    }
}

TEST_F(PlatformScreen, FilledBoxIsClippedAtAllFourEdges) {
    filled_box(-5.0f, -5.0f, 2.0f, 1.0f);
    filled_box(637.0f, 477.0f, 700.0f, 600.0f);
    EXPECT_EQ(picture(0, 0, 4, 3, white_565), "###.\n###.\n....\n");
    EXPECT_EQ(picture(636, 476, 4, 4, white_565), "....\n.###\n.###\n.###\n");
    // The first box keeps columns 0 to 2 of rows 0 and 1, six pixels; the second keeps columns 637
    // to 639 of rows 477 to 479, nine pixels.
    EXPECT_EQ(lit_pixel_count(), 6 + 9);

    platform::clear_screen();
    // With every edge beyond the screen, clipping must leave exactly the full screen. Counting red
    // pixels checks the colour too.
    filled_box(-100.0f, -100.0f, 800.0f, 600.0f, red);
    int red_pixels = 0;
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            red_pixels += pixel(x, y) == red_565 ? 1 : 0;
        }
    }
    EXPECT_EQ(red_pixels, screen_width * screen_height);
}

TEST_F(PlatformScreen, BoxesReachingFarOffTheScreenAreStillClipped) {
    filled_box(-3.0e6f, 10.0f, 3.0e6f, 11.0f);
    // Only the top and right sides of this outline cross the screen; the left and bottom ones lie
    // far outside. They must be dropped, not drawn along the screen's edge.
    outline_box(-3.0e6f, 20.0f, 5.0f, 4.0e6f);
    for (int x = 0; x < screen_width; ++x) {
        ASSERT_EQ(pixel(x, 10), white_565) << "filled, x " << x;
        ASSERT_EQ(pixel(x, 11), white_565) << "filled, x " << x;
    }
    for (int x = 0; x <= 5; ++x) {
        EXPECT_EQ(pixel(x, 20), white_565) << "outline top, x " << x;
    }
    for (int y = 20; y < screen_height; ++y) {
        ASSERT_EQ(pixel(5, y), white_565) << "outline right, y " << y;
    }
    // Two full rows, then 6 pixels of the outline's top, then its right side from row 21 down. Row
    // 20 of that side is the corner already counted with the top.
    EXPECT_EQ(lit_pixel_count(), 2 * screen_width + 6 + (screen_height - 21));
}

TEST_F(PlatformScreen, StraightLinesReachingFarOffTheScreenAreStillClipped) {
    line(-3.0e6f, 100.0f, 3.0e6f, 100.0f);
    // This line runs upwards over 800 million steps, a length that still fits a 32-bit int.
    line(200.0f, 4.0e8f, 200.0f, -4.0e8f);
    for (int x = 0; x < screen_width; ++x) {
        ASSERT_EQ(pixel(x, 100), white_565) << "x " << x;
    }
    for (int y = 0; y < screen_height; ++y) {
        ASSERT_EQ(pixel(200, y), white_565) << "y " << y;
    }
    // The lines cross at (200, 100), and that pixel is counted once.
    EXPECT_EQ(lit_pixel_count(), screen_width + screen_height - 1);
}

// The dash pattern keeps its place along a line that starts off the screen:
// 0xF0F0 from x = -4 lights x -4..-1, 4..7, 12..15, ...
TEST_F(PlatformScreen, DashPatternOfAClippedLineKeepsItsPlace) {
    // Column 0 is step 4 of the line, so the visible part begins with the pattern's first dark
    // group.
    platform::draw_line_or_box(-4.0f, 0.0f, 20.0f, 0.0f, white, 0, 0xF0F0);
    // Column 0 is now step 4000004, which leaves 4 when divided by 16, so this row must equal the
    // one above. The start is below 2^24 in size, so a float holds it exactly.
    platform::draw_line_or_box(-4000004.0f, 1.0f, 20.0f, 1.0f, white, 0, 0xF0F0);  // 16 * 250000 + 4
    // The pattern follows the direction of drawing: its first four lit pixels are x 20 down to 17,
    // and column 0 falls on step 20, which is dark.
    platform::draw_line_or_box(20.0f, 2.0f, -4.0f, 2.0f, white, 0, 0xF0F0);     // from the right end
    EXPECT_EQ(picture(0, 0, 21, 3, white_565), fixture(R"(
....####....####....#
....####....####....#
.####....####....####
)"));
}

TEST_F(PlatformScreen, UnknownBoxKindDrawsNothing) {
    // The kinds 3 and -1 lie just above the filled box (2) and just below the line (0), so neither
    // may be treated as its neighbour.
    platform::draw_line_or_box(1.0f, 1.0f, 10.0f, 10.0f, white, 3, 0xFFFF);
    platform::draw_line_or_box(1.0f, 1.0f, 10.0f, 10.0f, white, -1, 0xFFFF);
    EXPECT_EQ(lit_pixel_count(), 0);
}

}  // namespace
}  // namespace loopchase_test
