// Shapes reaching far off the screen: lines, boxes and circles whose ends or
// radius lie far beyond it are clipped to what shows, without walking the
// part that does not.
#include <algorithm>
#include <cstdlib>

#include "platform/shapes_fixture.h"

namespace loopchase_test {
namespace {

int pixels_of(std::uint16_t value) {
    int count = 0;
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            count += pixel(x, y) == value ? 1 : 0;
        }
    }
    return count;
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
