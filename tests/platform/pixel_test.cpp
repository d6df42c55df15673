// Positions to pixels, colours to 5-6-5 and back, Set colour and Clear screen.
#include <cmath>
#include <limits>
#include <vector>

#include "platform/screen_fixture.h"

namespace loopchase_test {
namespace {

using platform::read_pixel;
using platform::set_pixel;

struct PositionCase {
    float x;
    float y;
    bool drawn;
    int pixel_x;  // where it lands when drawn
    int pixel_y;
};

// Nearest pixel, halves away from zero, and the four screen edges.
const PositionCase position_cases[] = {
    {10.0f, 20.0f, true, 10, 20},
    {2.5f, 7.0f, true, 3, 7},
    {3.5f, 7.5f, true, 4, 8},
    {2.4999998f, 7.4999995f, true, 2, 7},  // the floats just below 2.5 and 7.5
    {2.5000002f, 7.0f, true, 3, 7},
    {0.49f, 0.49f, true, 0, 0},
    {-0.4999999f, -0.4f, true, 0, 0},      // rounds to -0, which is pixel 0
    {-0.5f, 5.0f, false, 0, 0},            // -1: off the left edge
    {5.0f, -0.5f, false, 0, 0},            // -1: off the top edge
    {-1.0f, 5.0f, false, 0, 0},
    {639.0f, 479.0f, true, 639, 479},
    {639.49f, 479.49f, true, 639, 479},
    {639.5f, 100.0f, false, 0, 0},         // 640: off the right edge
    {100.0f, 479.5f, false, 0, 0},         // 480: off the bottom edge
    {640.0f, 0.0f, false, 0, 0},
    {0.0f, 480.0f, false, 0, 0},
    {-1.0e30f, 5.0f, false, 0, 0},
    {5.0f, 1.0e30f, false, 0, 0},
    {std::numeric_limits<float>::infinity(), 5.0f, false, 0, 0},
    {std::numeric_limits<float>::quiet_NaN(), 5.0f, false, 0, 0},
    {5.0f, std::numeric_limits<float>::quiet_NaN(), false, 0, 0},
};

TEST_F(PlatformScreen, SetPixelLandsOnTheNearestPixelAndClipsAtEveryEdge) {
    for (const PositionCase& c : position_cases) {
        platform::headless::reset();
        ASSERT_TRUE(platform::open_screen(screen_width, screen_height, 16, 1, true, 0));
        SCOPED_TRACE(testing::Message() << "set_pixel(" << c.x << ", " << c.y << ")");
        set_pixel(c.x, c.y, white);
        if (c.drawn) {
            EXPECT_EQ(pixel(c.pixel_x, c.pixel_y), white_565);
            EXPECT_EQ(lit_pixel_count(), 1);
        } else {
            EXPECT_EQ(lit_pixel_count(), 0);
        }
    }
}

// Many at once: each lands as set_pixel lands it, later writes win, and a
// list longer than a batch (64) is written whole and in order.
TEST_F(PlatformScreen, SetPixelsWritesEachInTurnAsSetPixelWould) {
    std::vector<platform::PixelWrite> writes = {
        {10.0f, 20.0f, red},
        {10.0f, 20.0f, white},          // the same pixel again: white wins
        {2.5f, 7.0f, blue},             // halves away from zero: (3, 7)
        {-0.5f, 5.0f, red},             // off the left edge
        {100.0f, 479.5f, red},          // off the bottom edge
        {639.49f, 479.49f, green},      // the last pixel
    };
    for (int x = 0; x < 70; ++x) {
        writes.push_back({static_cast<float>(x), 100.0f, red});
    }
    writes.push_back({0.0f, 100.0f, black});  // past the first batch, back onto its first pixel
    platform::set_pixels(writes);
    EXPECT_EQ(pixel(10, 20), white_565);
    EXPECT_EQ(pixel(3, 7), blue_565);
    EXPECT_EQ(pixel(639, 479), green_565);
    EXPECT_EQ(pixel(0, 100), 0);
    EXPECT_EQ(pixel(69, 100), red_565);
    EXPECT_EQ(pixel(70, 100), 0);
    EXPECT_EQ(lit_pixel_count(), 3 + 69);

    platform::headless::reset();  // no screen open: nothing drawn, nothing touched
    platform::set_pixels(writes);
    ASSERT_TRUE(platform::open_screen(screen_width, screen_height, 16, 1, true, 0));
    EXPECT_EQ(lit_pixel_count(), 0);
}

TEST_F(PlatformScreen, ReadPixelUsesTheSameRoundingAndGivesMinusOneOutside) {
    set_pixel(3.0f, 8.0f, white);
    for (const PositionCase& c : position_cases) {
        SCOPED_TRACE(testing::Message() << "read_pixel(" << c.x << ", " << c.y << ")");
        if (!c.drawn) {
            EXPECT_EQ(read_pixel(c.x, c.y), -1);
        } else {
            const bool on_the_lit_pixel = c.pixel_x == 3 && c.pixel_y == 8;
            EXPECT_EQ(read_pixel(c.x, c.y), on_the_lit_pixel ? 0x00FFFFFF : 0);
        }
    }
    // Only (3, 8) is lit.
    EXPECT_EQ(read_pixel(2.5f, 7.5f), 0x00FFFFFF);
    EXPECT_EQ(read_pixel(3.4f, 8.4f), 0x00FFFFFF);
    EXPECT_EQ(read_pixel(3.5f, 8.0f), 0);
    EXPECT_EQ(read_pixel(2.4999998f, 8.0f), 0);
}

TEST(PlatformBeforeOpening, DrawsNothingAndReadsMinusOne) {
    platform::headless::reset();
    set_pixel(1.0f, 1.0f, white);
    platform::clear_screen();
    platform::draw_line_or_box(0.0f, 0.0f, 10.0f, 10.0f, white, 2, 0xFFFF);
    platform::draw_circle(5.0f, 5.0f, 3.0f, white, 0.0f, 0.0f, 6.2831859f, -1, 0);
    platform::print_text("A", true);
    EXPECT_EQ(read_pixel(1.0f, 1.0f), -1);
    EXPECT_EQ(platform::headless::screen_width(), 0);
    EXPECT_EQ(platform::headless::screen_height(), 0);
}

struct ColourCase {
    std::uint32_t colour;
    std::uint16_t stored;  // 5-6-5 by truncation, alpha ignored
    std::int32_t read;     // widened back: red, blue v*8 + v/4; green v*4 + v/16
};

// Worked out by hand. 0x12: red 5 bits 2 -> 16 = 0x10; 0x34: green 6 bits
// 13 -> 52 + 0 = 0x34; 0x56: blue 5 bits 10 -> 80 + 2 = 0x52.
const ColourCase colour_cases[] = {
    {0xFFFFFFFFu, 0xFFFF, 0x00FFFFFF},
    {0x00FFFFFFu, 0xFFFF, 0x00FFFFFF},  // alpha 0 is drawn all the same
    {0x7FFFFFFFu, 0xFFFF, 0x00FFFFFF},
    {0xFF000000u, 0x0000, 0x00000000},
    {0xFF070307u, 0x0000, 0x00000000},  // every channel below its lowest step
    {0xFF080400u, 0x0820, 0x00080400},
    {0xFF080408u, 0x0821, 0x00080408},  // the lowest step of each channel
    {0xFFFF0000u, 0xF800, 0x00FF0000},
    {0xFF00FF00u, 0x07E0, 0x0000FF00},
    {0xFF0000FFu, 0x001F, 0x000000FF},
    {0xFF123456u, 0x11AA, 0x00103452},
    {0xFF848284u, 0x8410, 0x00848284},
    {0xFFF8FCF8u, 0xFFFF, 0x00FFFFFF},
    {0xFFF7FBF7u, 0xF7DE, 0x00F7FBF7},
};

TEST_F(PlatformScreen, ColoursAreTruncatedTo565AndReadBackWidened) {
    int x = 0;
    for (const ColourCase& c : colour_cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "colour 0x" << c.colour);
        set_pixel(static_cast<float>(x), 0.0f, c.colour);
        EXPECT_EQ(pixel(x, 0), c.stored);
        EXPECT_EQ(read_pixel(static_cast<float>(x), 0.0f), c.read);
        ++x;
    }
}

TEST_F(PlatformScreen, UseCurrentColourFlagDrawsInTheForeground) {
    platform::set_colour(green, black, platform::keep_background);
    set_pixel(1.0f, 1.0f, red, platform::use_current_colour);
    platform::draw_line_or_box(0.0f, 10.0f, 9.0f, 10.0f, red, 0, 0xFFFF,
                               platform::use_current_colour);
    platform::draw_circle(50.0f, 50.0f, 3.0f, red, 0.0f, 0.0f, 6.2831859f, 0,
                          platform::use_current_colour);
    platform::draw_circle(80.0f, 50.0f, 3.0f, red, 0.0f, 0.0f, 6.2831859f, -1,
                          platform::use_current_colour);
    EXPECT_EQ(pixel(1, 1), green_565);
    EXPECT_EQ(pixel(0, 10), green_565);
    EXPECT_EQ(pixel(9, 10), green_565);
    EXPECT_EQ(pixel(53, 50), green_565);
    EXPECT_EQ(pixel(80, 50), green_565);

    // Without the flag the colour argument counts.
    set_pixel(2.0f, 1.0f, red, 0);
    EXPECT_EQ(pixel(2, 1), red_565);
}

TEST_F(PlatformScreen, ForegroundIsWhiteAndBackgroundBlackAfterOpening) {
    platform::draw_line_or_box(0.0f, 0.0f, 639.0f, 479.0f, red, 2, 0xFFFF);
    set_pixel(5.0f, 5.0f, blue, platform::use_current_colour);
    EXPECT_EQ(pixel(5, 5), white_565);
    platform::clear_screen();
    EXPECT_EQ(lit_pixel_count(), 0);
}

TEST_F(PlatformScreen, SetColourWithFlagTwoKeepsTheBackground) {
    platform::set_colour(blue, red, platform::keep_background);
    set_pixel(5.0f, 5.0f, white, platform::use_current_colour);
    EXPECT_EQ(pixel(5, 5), blue_565);
    platform::clear_screen();
    EXPECT_EQ(lit_pixel_count(), 0);  // still black

    platform::set_colour(white, red, 0);
    platform::clear_screen();
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{639, 0}, std::pair{0, 479},
                               std::pair{639, 479}, std::pair{320, 240}}) {
        EXPECT_EQ(pixel(x, y), red_565) << x << ", " << y;
    }

    // Reopening the screen brings back white on black.
    ASSERT_TRUE(platform::open_screen(screen_width, screen_height, 16, 1, true, 0));
    platform::clear_screen();
    EXPECT_EQ(lit_pixel_count(), 0);
    set_pixel(7.0f, 7.0f, red, platform::use_current_colour);
    EXPECT_EQ(pixel(7, 7), white_565);
}

TEST_F(PlatformScreen, ClearScreenPaintsEveryPixelInTheBackground) {
    platform::set_colour(white, 0xFF123456u, 0);
    platform::clear_screen();
    int other = 0;
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            other += pixel(x, y) != 0x11AA ? 1 : 0;
        }
    }
    EXPECT_EQ(other, 0);
}

}  // namespace
}  // namespace loopchase_test
