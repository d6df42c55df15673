// Line or box, and Circle.
#include <cstdlib>
#include <limits>

#include "platform/screen_fixture.h"

namespace loopchase_test {
namespace {

constexpr float whole_circle = 6.2831859f;

void line(float x1, float y1, float x2, float y2, std::uint32_t colour = white) {
    platform::draw_line_or_box(x1, y1, x2, y2, colour, 0, 0xFFFF);
}

void outline_box(float x1, float y1, float x2, float y2, std::uint32_t colour = white) {
    platform::draw_line_or_box(x1, y1, x2, y2, colour, 1, 0xFFFF);
}

void filled_box(float x1, float y1, float x2, float y2, std::uint32_t colour = white) {
    platform::draw_line_or_box(x1, y1, x2, y2, colour, 2, 0xFFFF);
}

void circle(float x, float y, float radius, std::int8_t fill, std::uint32_t colour = white) {
    platform::draw_circle(x, y, radius, colour, 0.0f, 0.0f, whole_circle, fill, 0);
}

int pixels_of(std::uint16_t value) {
    int count = 0;
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            count += pixel(x, y) == value ? 1 : 0;
        }
    }
    return count;
}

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
    line(9.0f, 4.0f, 2.0f, 1.0f);
    EXPECT_EQ(picture(0, 0, 10, 6, white_565), expected);

    platform::clear_screen();
    line(1.6f, 0.5f, 9.4f, 4.49f);  // the same ends after rounding
    EXPECT_EQ(picture(0, 0, 10, 6, white_565), expected);
}

TEST_F(PlatformScreen, SteepLineIsTheMirrorOfAFlatOne) {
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

struct LineCase {
    int x1, y1, x2, y2;
};

// Every line is one pixel per step of its longer axis, with both ends lit.
const LineCase line_cases[] = {
    {5, 5, 5, 5},   {5, 5, 20, 5},  {20, 5, 5, 5},  {5, 5, 5, 20},   {5, 20, 5, 5},
    {5, 5, 20, 20}, {20, 20, 5, 5}, {20, 5, 5, 20}, {5, 5, 30, 12},  {30, 12, 5, 5},
    {5, 5, 12, 30}, {12, 30, 5, 5}, {30, 5, 5, 12}, {40, 40, 41, 39}, {0, 0, 639, 479},
};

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
    EXPECT_EQ(lit_pixel_count(), 6 + 10 + 3 + 10);
}

TEST_F(PlatformScreen, ShapesWithANaNOrAnInfinityDrawNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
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
    platform::draw_line_or_box(0.0f, 0.0f, 19.0f, 0.0f, white, 0, 0xC3F0);  // 1100 0011 1111 0000
    EXPECT_EQ(picture(0, 0, 20, 1, white_565), "##....######....##..\n");
}

TEST_F(PlatformScreen, BoxOutlineAlongTheTitleFrame) {
    outline_box(1.0f, 30.0f, 639.0f, 50.0f);
    for (int x = 1; x <= 639; ++x) {
        ASSERT_EQ(pixel(x, 30), white_565) << "top, x " << x;
        ASSERT_EQ(pixel(x, 50), white_565) << "bottom, x " << x;
    }
    for (int y = 30; y <= 50; ++y) {
        ASSERT_EQ(pixel(1, y), white_565) << "left, y " << y;
        ASSERT_EQ(pixel(639, y), white_565) << "right, y " << y;
    }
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
    for (const Corners& c : {Corners{1, 1, 5, 4}, Corners{5, 4, 1, 1}, Corners{1, 4, 5, 1},
                             Corners{0.5f, 1.4f, 5.49f, 3.5f}}) {
        SCOPED_TRACE(testing::Message() << "corners (" << c.x1 << ", " << c.y1 << ")-(" << c.x2
                                        << ", " << c.y2 << ")");
        platform::clear_screen();
        outline_box(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(picture(0, 0, 7, 6, white_565), outline);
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
    EXPECT_EQ(lit_pixel_count(), 6 + 9);

    platform::clear_screen();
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
    EXPECT_EQ(lit_pixel_count(), 2 * screen_width + 6 + (screen_height - 21));
}

TEST_F(PlatformScreen, StraightLinesReachingFarOffTheScreenAreStillClipped) {
    line(-3.0e6f, 100.0f, 3.0e6f, 100.0f);
    line(200.0f, 4.0e8f, 200.0f, -4.0e8f);
    for (int x = 0; x < screen_width; ++x) {
        ASSERT_EQ(pixel(x, 100), white_565) << "x " << x;
    }
    for (int y = 0; y < screen_height; ++y) {
        ASSERT_EQ(pixel(200, y), white_565) << "y " << y;
    }
    EXPECT_EQ(lit_pixel_count(), screen_width + screen_height - 1);
}

// The dash pattern keeps its place along a line that starts off the screen:
// 0xF0F0 from x = -4 lights x -4..-1, 4..7, 12..15, ...
TEST_F(PlatformScreen, DashPatternOfAClippedLineKeepsItsPlace) {
    platform::draw_line_or_box(-4.0f, 0.0f, 20.0f, 0.0f, white, 0, 0xF0F0);
    platform::draw_line_or_box(-4000004.0f, 1.0f, 20.0f, 1.0f, white, 0, 0xF0F0);  // 16 * 250000 + 4
    platform::draw_line_or_box(20.0f, 2.0f, -4.0f, 2.0f, white, 0, 0xF0F0);     // from the right end
    EXPECT_EQ(picture(0, 0, 21, 3, white_565), fixture(R"(
....####....####....#
....####....####....#
.####....####....####
)"));
}

// Far ends -----------------------------------------------------------------

// 1e12 as a float32 is 999999995904, a multiple of 16: on the line y = x from
// one such end to the other, the pixel (i, i) is i + 999999995904 steps from
// the first end, and 0xF0F0 lights the steps 0..3 and 8..11 of every 16.
// From the other end it is 999999995904 - i steps away.
TEST_F(PlatformScreen, SlantedLineFromFarOffTheScreenShowsItsPartOnTheScreen) {
    const auto diagonal = [](auto lit) {
        std::string expected;
        for (int i = 0; i < screen_height; ++i) {
            expected += lit(i) ? '#' : '.';
        }
        return expected;
    };
    const auto shown_diagonal = [] {
        std::string shown;
        for (int i = 0; i < screen_height; ++i) {
            shown += pixel(i, i) == white_565 ? '#' : '.';
        }
        return shown;
    };
    line(-1.0e12f, -1.0e12f, 1.0e12f, 1.0e12f);
    EXPECT_EQ(shown_diagonal(), diagonal([](int) { return true; }));
    EXPECT_EQ(lit_pixel_count(), screen_height);

    platform::clear_screen();
    line(1.0e12f, 1.0e12f, -1.0e12f, -1.0e12f);
    EXPECT_EQ(shown_diagonal(), diagonal([](int) { return true; }));
    EXPECT_EQ(lit_pixel_count(), screen_height);

    platform::clear_screen();
    platform::draw_line_or_box(-1.0e12f, -1.0e12f, 1.0e12f, 1.0e12f, white, 0, 0xF0F0);
    EXPECT_EQ(shown_diagonal(), diagonal([](int i) { return i % 8 < 4; }));
    EXPECT_EQ(lit_pixel_count(), screen_height / 2);

    platform::clear_screen();
    platform::draw_line_or_box(1.0e12f, 1.0e12f, -1.0e12f, -1.0e12f, white, 0, 0xF0F0);
    EXPECT_EQ(shown_diagonal(), diagonal([](int i) { return (16 - i % 16) % 8 < 4; }));
    EXPECT_EQ(lit_pixel_count(), screen_height / 2);
}

struct FarLineCase {
    float x1, y1, x2, y2;
    // The pixels expected: for each step of the longer axis, `along` from
    // `first` to `last`, the other axis at base + (along - origin) * rise / run
    // rounded (no halves occur).
    bool x_major;
    int first, last, origin, base, rise, run;
};

// Lines of slope 1/3 and 3 with ends beyond 2^20, beyond 10^9 or near 2^42.
const FarLineCase far_line_cases[] = {
    {-12582912.0f, -4194304.0f, 12582912.0f, 4194304.0f, true, 0, 639, 0, 0, 1, 3},
    {12582912.0f, 4194304.0f, -12582912.0f, -4194304.0f, true, 0, 639, 0, 0, 1, 3},
    {-4194304.0f, -12582912.0f, 4194304.0f, 12582912.0f, false, 0, 479, 0, 0, 1, 3},
    {100.0f, 50.0f, 12583012.0f, 4194354.0f, true, 100, 639, 100, 50, 1, 3},
    {-6442450944.0f, -2147483648.0f, 6442450944.0f, 2147483648.0f, true, 0, 639, 0, 0, 1, 3},
    {-3298534883328.0f, 1099511627776.0f, 3298534883328.0f, -1099511627776.0f, true, 0, 1, 0, 0,
     -1, 3},  // y = -x / 3 meets the screen at (0, 0) and (1, 0)
};

TEST_F(PlatformScreen, FarSlantedLinesAreClippedToTheScreen) {
    for (const FarLineCase& c : far_line_cases) {
        SCOPED_TRACE(testing::Message() << "line (" << c.x1 << ", " << c.y1 << ")-(" << c.x2
                                        << ", " << c.y2 << ")");
        platform::clear_screen();
        line(c.x1, c.y1, c.x2, c.y2);
        for (int along = c.first; along <= c.last; ++along) {
            const int numerator = (along - c.origin) * c.rise;
            const int across =
                c.base + (numerator + (numerator >= 0 ? 1 : -1) * (c.run / 2)) / c.run;
            EXPECT_EQ(c.x_major ? pixel(along, across) : pixel(across, along), white_565)
                << "at " << along;
        }
        EXPECT_EQ(lit_pixel_count(), c.last - c.first + 1);
    }
}

// Walked from their first ends, the last of these would never end.
TEST_F(PlatformScreen, FarSlantedLinesMissingTheScreenDrawNothing) {
    line(-2.0e6f, -1.0e6f, 2.0e6f, -1.0e6f + 64.0f);     // above it
    line(-3.0e9f, 2.0e9f, 3.0e9f, 2.1e9f);               // below it
    line(1.0e30f, -1.0e30f, 2.0e30f, 1.0e30f);           // to its right
    line(-3.0e38f, -1.0e38f, 3.0e38f, -2.0e38f);         // the float range's ends
    EXPECT_EQ(lit_pixel_count(), 0);
}

// Far corners are clipped like near ones, and the dash pattern keeps its
// place: 1e20 as a float32 is a multiple of 16, so a side from the left
// corner lights x where x % 8 < 4, one from the right corner (the bottom
// side) x where (16 - x % 16) % 8 < 4.
TEST_F(PlatformScreen, FarBoxesAndStraightLinesAreClipped) {
    filled_box(-1.0e30f, -1.0e30f, 1.0e30f, 1.0e30f, red);
    EXPECT_EQ(pixels_of(red_565), screen_width * screen_height);

    platform::clear_screen();
    line(-1.0e20f, 5.0f, 1.0e20f, 5.0f);
    line(7.0f, 3.0e38f, 7.0f, -3.0e38f);
    outline_box(-1.0e20f, -1.0e20f, 1.0e20f, 1.0e20f);  // all four sides off the screen
    for (int x = 0; x < screen_width; ++x) {
        ASSERT_EQ(pixel(x, 5), white_565) << "x " << x;
    }
    for (int y = 0; y < screen_height; ++y) {
        ASSERT_EQ(pixel(7, y), white_565) << "y " << y;
    }
    EXPECT_EQ(lit_pixel_count(), screen_width + screen_height - 1);

    platform::clear_screen();
    platform::draw_line_or_box(-1.0e20f, 100.0f, 1.0e20f, 1.0e20f, white, 1, 0xF0F0);
    platform::draw_line_or_box(-1.0e20f, -1.0e20f, 1.0e20f, 200.0f, white, 1, 0xF0F0);
    for (int x = 0; x < screen_width; ++x) {
        ASSERT_EQ(pixel(x, 100) == white_565, x % 8 < 4) << "top side, x " << x;
        ASSERT_EQ(pixel(x, 200) == white_565, (16 - x % 16) % 8 < 4) << "bottom side, x " << x;
    }
    EXPECT_EQ(lit_pixel_count(), screen_width);
}

TEST_F(PlatformScreen, UnknownBoxKindDrawsNothing) {
    platform::draw_line_or_box(1.0f, 1.0f, 10.0f, 10.0f, white, 3, 0xFFFF);
    platform::draw_line_or_box(1.0f, 1.0f, 10.0f, 10.0f, white, -1, 0xFFFF);
    EXPECT_EQ(lit_pixel_count(), 0);
}

// Circles -----------------------------------------------------------------

TEST_F(PlatformScreen, FilledDiscOfRadiusOneIsAPlusSign) {
    circle(10.0f, 10.0f, 1.0f, -1);
    EXPECT_EQ(picture(8, 8, 5, 5, white_565), fixture(R"(
.....
..#..
.###.
..#..
.....
)"));
}

TEST_F(PlatformScreen, OutlineOfRadiusOneIsThePlusWithoutItsCentre) {
    circle(10.0f, 10.0f, 1.0f, 0);
    EXPECT_EQ(picture(8, 8, 5, 5, white_565), fixture(R"(
.....
..#..
.#.#.
..#..
.....
)"));
}

// Worked out by hand with the midpoint walk x = 7, y = 0, d = 1 - 7: the
// octant visits (7,0) (7,1) (7,2) (6,3) (6,4) (5,5); each point is mirrored
// into all eight octants.
TEST_F(PlatformScreen, OutlineOfRadiusSevenIsTheMidpointWalk) {
    circle(100.0f, 60.0f, 7.0f, 0);
    EXPECT_EQ(picture(92, 52, 17, 17, white_565), fixture(R"(
.................
......#####......
....##.....##....
...#.........#...
..#...........#..
..#...........#..
.#.............#.
.#.............#.
.#.............#.
.#.............#.
.#.............#.
..#...........#..
..#...........#..
...#.........#...
....##.....##....
......#####......
.................
)"));
}

// Radius 2: (2,0) (2,1) then x steps in to 1 with y = 2 > x, which ends the walk.
TEST_F(PlatformScreen, OutlineOfRadiusTwo) {
    circle(10.0f, 10.0f, 2.0f, 0);
    EXPECT_EQ(picture(7, 7, 7, 7, white_565), fixture(R"(
.......
..###..
.#...#.
.#...#.
.#...#.
..###..
.......
)"));
}

TEST_F(PlatformScreen, DiscOfRadiusSevenFillsItsOutlineAndNothingBeyond) {
    circle(100.0f, 60.0f, 7.0f, -1);
    const std::string disc = picture(92, 52, 17, 17, white_565);
    platform::clear_screen();
    circle(100.0f, 60.0f, 7.0f, 0);
    const std::string ring = picture(92, 52, 17, 17, white_565);
    ASSERT_EQ(disc.size(), ring.size());
    // Row by row, the disc is lit exactly from the outline's leftmost to its
    // rightmost pixel.
    for (std::size_t start = 0; start < ring.size(); start += 18) {
        const std::string ring_row = ring.substr(start, 17);
        const std::string disc_row = disc.substr(start, 17);
        const std::size_t first = ring_row.find('#');
        std::string expected(17, '.');
        if (first != std::string::npos) {
            const std::size_t last = ring_row.rfind('#');
            expected.replace(first, last - first + 1, last - first + 1, '#');
        }
        EXPECT_EQ(disc_row, expected) << "row " << start / 18;
    }
}

TEST_F(PlatformScreen, CircleOfRadiusZeroOrLessDrawsNothing) {
    for (const float radius : {0.0f, -0.0f, -1.0f, -7.0f, -1.0e30f,
                               std::numeric_limits<float>::quiet_NaN()}) {
        circle(50.0f, 50.0f, radius, -1);
        circle(50.0f, 50.0f, radius, 0);
    }
    EXPECT_EQ(lit_pixel_count(), 0);
}

TEST_F(PlatformScreen, CircleIsDrawnAroundTheRoundedCentre) {
    circle(10.5f, 20.499998f, 1.0f, -1);  // centre (11, 20)
    EXPECT_EQ(pixel(11, 20), white_565);
    EXPECT_EQ(pixel(10, 20), white_565);
    EXPECT_EQ(pixel(12, 20), white_565);
    EXPECT_EQ(pixel(11, 19), white_565);
    EXPECT_EQ(pixel(11, 21), white_565);
    EXPECT_EQ(lit_pixel_count(), 5);

    platform::clear_screen();
    circle(-0.5f, 10.0f, 1.0f, -1);  // centre (-1, 10): only its right arm shows
    EXPECT_EQ(pixel(0, 10), white_565);
    EXPECT_EQ(lit_pixel_count(), 1);
}

TEST_F(PlatformScreen, CirclesAreClippedAtAllFourEdges) {
    circle(0.0f, 0.0f, 7.0f, -1);
    circle(639.0f, 479.0f, 7.0f, 0);
    // The quarter disc inside the top-left corner: rows 0..7 are lit up to
    // 7 7 7 6 6 5 4 2 (from the outline of radius 7).
    EXPECT_EQ(picture(0, 0, 9, 9, white_565), fixture(R"(
########.
########.
########.
#######..
#######..
######...
#####....
###......
.........
)"));
    EXPECT_EQ(picture(631, 471, 9, 9, white_565), fixture(R"(
.........
......###
....##...
...#.....
..#......
..#......
.#.......
.#.......
.#.......
)"));
    EXPECT_EQ(lit_pixel_count(), (8 + 8 + 8 + 7 + 7 + 6 + 5 + 3) + (3 + 2 + 1 + 1 + 1 + 1 + 1 + 1));
}

// Circles too big to walk around --------------------------------------------

// Walked step by step around, a radius of 3e38 would never end; only the
// screen's rows are looked at.
TEST_F(PlatformScreen, HugeDiscAroundTheScreenFillsIt) {
    for (const float radius : {2097152.0f, 1.0e9f, 1.0e30f, 3.0e38f}) {
        SCOPED_TRACE(testing::Message() << "radius " << radius);
        platform::clear_screen();
        circle(320.0f, 240.0f, radius, -1, red);
        EXPECT_EQ(pixels_of(red_565), screen_width * screen_height);
        circle(320.0f, 240.0f, radius, 0);  // its outline is far outside
        EXPECT_EQ(pixels_of(red_565), screen_width * screen_height);
    }
}

// Radius r = 2^21 with its rightmost point at (320, 240): on a row t pixels
// from the centre's, the walk's x = r as long as r (r - 1) + t^2 < r^2, that
// is t^2 < r, which holds for every row of the screen.
TEST_F(PlatformScreen, HugeCircleWhoseEdgeCrossesTheScreen) {
    const float r = 2097152.0f;
    circle(320.0f - r, 240.0f, r, 0);
    for (int y = 0; y < screen_height; ++y) {
        ASSERT_EQ(pixel(320, y), white_565) << "y " << y;
    }
    EXPECT_EQ(lit_pixel_count(), screen_height);

    platform::clear_screen();
    circle(320.0f - r, 240.0f, r, -1);
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            ASSERT_EQ(pixel(x, y) == white_565, x <= 320) << "(" << x << ", " << y << ")";
        }
    }
}

// The midpoint walk of radius r, worked out per pixel: in the first octant
// the walk's x on row y is the largest x whose point (x - 1/2, y) lies inside
// the circle, x (x - 1) + y^2 < r^2, and it goes on while y <= x, that is
// y (y - 1) + y^2 < r^2. A pixel (a, b) from the centre is on the outline
// when one of |a|, |b| is a row of that octant and the other its x. The disc
// spans each such row to its x, and each x reached to the widest row j
// reaching it: the largest j of the octant with x(j) >= b, j^2 + b (b - 1) < r^2.
class MidpointCircle {
public:
    explicit MidpointCircle(long long radius)
        : r_(radius), last_row_(largest(r_ * r_, [](long long y) { return 2 * y * y - y; })) {}

    bool on_outline(long long a, long long b) const {
        a = std::llabs(a);
        b = std::llabs(b);
        return (b <= last_row_ && a == x_of_row(b)) || (a <= last_row_ && b == x_of_row(a));
    }

    // Half the disc's span on the row b from the centre's; -1 for none.
    long long disc_half_width(long long b) const {
        b = std::llabs(b);
        if (b <= last_row_) {
            return x_of_row(b);
        }
        if (b > r_) {
            return -1;
        }
        return std::min(last_row_, largest(r_ * r_ - b * (b - 1), [](long long j) { return j * j; }));
    }

private:
    // The largest v in [0, r] with f(v) < bound, f rising and f(0) < bound.
    long long largest(long long bound, long long (*f)(long long)) const {
        long long low = 0;
        long long high = r_ + 1;
        while (high - low > 1) {
            const long long middle = (low + high) / 2;
            (f(middle) < bound ? low : high) = middle;
        }
        return low;
    }

    long long x_of_row(long long y) const {
        return largest(r_ * r_ - y * y, [](long long x) { return x * (x - 1); });
    }

    long long r_;
    long long last_row_;
};

struct CircleCase {
    float cx, cy, r;
};

// Radius 7 is walked around; radius 10^7 centred (-7070868, -7070868) meets
// the screen along its 45-degree diagonal, where the two octants meet, and
// so does radius 2^21 + 1 centred 1482910 pixels up and left of (100, 100).
const CircleCase far_circle_cases[] = {
    {100.0f, 60.0f, 7.0f},
    {-7070868.0f, -7070868.0f, 10000000.0f},
    {-1482810.0f, -1482810.0f, 2097153.0f},
};

TEST_F(PlatformScreen, HugeCirclesAreTheMidpointWalkWhereTheyMeetTheScreen) {
    for (const CircleCase& c : far_circle_cases) {
        SCOPED_TRACE(testing::Message() << "centre (" << c.cx << ", " << c.cy << "), radius "
                                        << c.r);
        const MidpointCircle walk(static_cast<long long>(c.r));
        const long long cx = static_cast<long long>(c.cx);
        const long long cy = static_cast<long long>(c.cy);
        platform::clear_screen();
        circle(c.cx, c.cy, c.r, 0);
        int expected_outline = 0;
        for (int y = 0; y < screen_height; ++y) {
            for (int x = 0; x < screen_width; ++x) {
                const bool on = walk.on_outline(x - cx, y - cy);
                expected_outline += on ? 1 : 0;
                ASSERT_EQ(pixel(x, y) == white_565, on) << "outline at (" << x << ", " << y << ")";
            }
        }
        EXPECT_GT(expected_outline, 16);
        EXPECT_EQ(lit_pixel_count(), expected_outline);

        platform::clear_screen();
        circle(c.cx, c.cy, c.r, -1);
        for (int y = 0; y < screen_height; ++y) {
            const long long half = walk.disc_half_width(y - cy);
            for (int x = 0; x < screen_width; ++x) {
                ASSERT_EQ(pixel(x, y) == white_565, std::llabs(x - cx) <= half)
                    << "disc at (" << x << ", " << y << ")";
            }
        }
    }
}

}  // namespace
}  // namespace loopchase_test
