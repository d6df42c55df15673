// Circle: outlines and discs of the midpoint walk, clipped at the screen's
// edges.
#include <cstddef>
#include <limits>

#include "platform/shapes_fixture.h"

namespace loopchase_test {
namespace {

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

}  // namespace
}  // namespace loopchase_test
