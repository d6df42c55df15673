// The nearest-pixel rounding on its own, for every kind of float32, and the
// record of changed rows (and of their changed blocks of columns) the window
// back end presents from.
#include <cmath>
#include <limits>
#include <optional>

#include "platform/internal/screen.h"
#include "platform/screen_fixture.h"

namespace loopchase_test {
namespace {

using platform::set_pixel;

struct RoundingCase {
    float position;
    std::optional<int> pixel;
};

constexpr float infinity = std::numeric_limits<float>::infinity();

// Halves go away from zero on both sides (never to the even neighbour); the
// floats next to a half round to the nearer whole; from 2^23 on every float32
// is whole; 999999936 is the last float32 below 1e9.
const RoundingCase rounding_cases[] = {
    {0.0f, 0},
    {-0.0f, 0},
    {1.0e-45f, 0},
    {-1.0e-45f, 0},
    {0.5f, 1},
    {-0.5f, -1},
    {1.5f, 2},
    {-1.5f, -2},
    {2.5f, 3},
    {-2.5f, -3},
    {0.49999997f, 0},   // the float32 just below 0.5
    {-0.49999997f, 0},
    {0.50000006f, 1},   // just above
    {-0.50000006f, -1},
    {1.4999999f, 1},
    {-1.4999999f, -1},
    {2.9999998f, 3},
    {-2.9999998f, -3},
    {3.0000002f, 3},
    {-3.0000002f, -3},
    {639.49994f, 639},  // the float32 just below 639.5, 639.5 - 2^-14
    {639.5f, 640},
    {-639.5f, -640},
    {4194303.5f, 4194304},
    {-4194303.5f, -4194304},
    {8388607.5f, 8388608},
    {-8388607.5f, -8388608},
    {8388609.0f, 8388609},
    {999999936.0f, 999999936},
    {-999999936.0f, -999999936},
    {1.0e9f, std::nullopt},
    {-1.0e9f, std::nullopt},
    {3.0e38f, std::nullopt},
    {-3.0e38f, std::nullopt},
    {infinity, std::nullopt},
    {-infinity, std::nullopt},
    {std::numeric_limits<float>::quiet_NaN(), std::nullopt},
    {-std::numeric_limits<float>::quiet_NaN(), std::nullopt},
};

TEST(PlatformRounding, NearestPixelTakesHalvesAwayFromZero) {
    for (const RoundingCase& c : rounding_cases) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << c.position);
        EXPECT_EQ(platform::detail::nearest_pixel(c.position), c.pixel);
        // On an axis of 640 pixels: the same pixel, or -1 off it.
        const bool on_axis = c.pixel && *c.pixel >= 0 && *c.pixel < 640;
        EXPECT_EQ(platform::detail::pixel_on_axis(c.position, 640), on_axis ? *c.pixel : -1);
    }
    EXPECT_EQ(platform::detail::pixel_on_axis(0.0f, 0), -1);  // an axis with no pixels
}

class ChangedRows : public PlatformScreen {
protected:
    // As after a present: nothing waiting.
    static void forget_changes() { platform::detail::mark_no_row_changed(platform::detail::screen()); }

    // The changed blocks of a row, in order; {} when it has none.
    static std::vector<int> changed_blocks(int y) {
        const platform::detail::Screen& s = platform::detail::screen();
        const std::uint64_t mask = s.changed_blocks[static_cast<std::size_t>(y)];
        EXPECT_EQ(platform::detail::row_changed(s, y), mask != 0) << "row " << y;
        std::vector<int> blocks;
        for (int block = 0; block < 64; ++block) {
            if (((mask >> block) & 1u) != 0) {
                blocks.push_back(block);
            }
        }
        return blocks;
    }

    static std::vector<int> changed_rows() {
        const platform::detail::Screen& s = platform::detail::screen();
        std::vector<int> rows;
        for (int y = 0; y < s.height; ++y) {
            if (platform::detail::row_changed(s, y)) {
                rows.push_back(y);
            }
        }
        EXPECT_EQ(s.any_row_changed, !rows.empty());
        return rows;
    }
};

// Blocks 0 to n - 1, as changed_blocks lists them.
std::vector<int> first_blocks(int n) {
    std::vector<int> blocks;
    for (int block = 0; block < n; ++block) {
        blocks.push_back(block);
    }
    return blocks;
}

TEST_F(ChangedRows, OnlyWritesThatChangeAPixelMarkItsRow) {
    forget_changes();
    set_pixel(10.0f, 20.0f, black);  // black on black
    set_pixel(10.0f, 21.0f, 0xFF070307u);  // also black in 5-6-5
    EXPECT_EQ(changed_rows(), std::vector<int>{});

    set_pixel(10.0f, 20.0f, white);
    EXPECT_EQ(changed_rows(), std::vector<int>{20});

    forget_changes();
    set_pixel(10.0f, 20.0f, white);  // the same again
    EXPECT_EQ(changed_rows(), std::vector<int>{});
    set_pixel(11.0f, 20.0f, white);
    EXPECT_EQ(changed_rows(), std::vector<int>{20});

    // Erased and drawn back within one present: both writes changed it.
    forget_changes();
    set_pixel(10.0f, 30.0f, white);
    set_pixel(10.0f, 30.0f, black);
    EXPECT_EQ(changed_rows(), std::vector<int>{30});

    // Many at once mark as one at a time do.
    forget_changes();
    const platform::PixelWrite writes[] = {{10.0f, 20.0f, white}, {10.0f, 40.0f, black}, {10.0f, 50.0f, white}};
    platform::set_pixels(writes);
    EXPECT_EQ(changed_rows(), std::vector<int>{50});
}

TEST_F(ChangedRows, TextAndFillsPaintedAgainAsTheyWereMarkNothing) {
    platform::set_text_position(3, 2);
    platform::print_text("AB", false);
    platform::draw_line_or_box(100.0f, 40.0f, 120.0f, 42.0f, red, 2, 0xFFFF);
    platform::draw_circle(200.0f, 100.0f, 2.0f, green, 0.0f, 0.0f, 6.2831859f, -1, 0);
    forget_changes();

    platform::set_text_position(3, 2);
    platform::print_text("AB", false);
    platform::draw_line_or_box(100.0f, 40.0f, 120.0f, 42.0f, red, 2, 0xFFFF);
    platform::draw_circle(200.0f, 100.0f, 2.0f, green, 0.0f, 0.0f, 6.2831859f, -1, 0);
    platform::draw_line_or_box(300.0f, 300.0f, 310.0f, 300.0f, black, 0, 0xFFFF);
    EXPECT_EQ(changed_rows(), std::vector<int>{});

    // Over a blank cell of text row 3 (pixel rows 16 to 23), "-" differs
    // only in the cell's fourth row, and "_" over "-" in its fourth and last.
    platform::set_text_position(3, 10);
    platform::print_text("-", false);
    EXPECT_EQ(changed_rows(), std::vector<int>{19});
    forget_changes();
    platform::set_text_position(3, 10);
    platform::print_text("_", false);
    EXPECT_EQ(changed_rows(), (std::vector<int>{19, 23}));

    forget_changes();
    platform::draw_line_or_box(100.0f, 41.0f, 120.0f, 41.0f, blue, 2, 0xFFFF);
    EXPECT_EQ(changed_rows(), std::vector<int>{41});
}

// Each drawing call's changed blocks, worked out from what it draws: at 640
// columns a block is 16 of them (block b holds columns 16 b to 16 b + 15).
TEST_F(ChangedRows, ARowsChangedBlocksAreThoseOfItsChangedPixels) {
    ASSERT_EQ(platform::detail::screen().block_shift, 4);
    forget_changes();
    set_pixel(30.0f, 20.0f, white);
    set_pixel(10.0f, 20.0f, white);
    set_pixel(40.0f, 20.0f, black);  // as it was: no change
    EXPECT_EQ(changed_blocks(20), (std::vector<int>{0, 1}));
    set_pixel(639.0f, 20.0f, white);
    EXPECT_EQ(changed_blocks(20), (std::vector<int>{0, 1, 39}));
    set_pixel(16.0f, 22.0f, white);  // a block's first column and its last
    set_pixel(47.0f, 22.0f, white);
    EXPECT_EQ(changed_blocks(22), (std::vector<int>{1, 2}));

    // A box over columns 100 to 120; then its middle row drawn again as it
    // is, and across to the left edge.
    platform::draw_line_or_box(100.0f, 40.0f, 120.0f, 42.0f, red, 2, 0xFFFF);
    EXPECT_EQ(changed_blocks(40), (std::vector<int>{6, 7}));
    forget_changes();
    platform::draw_line_or_box(100.0f, 41.0f, 120.0f, 41.0f, red, 0, 0xFFFF);
    EXPECT_EQ(changed_blocks(41), std::vector<int>{});
    platform::draw_line_or_box(-50.0f, 41.0f, 105.0f, 41.0f, blue, 0, 0xFFFF);
    EXPECT_EQ(changed_blocks(41), first_blocks(7));

    // "-" in text column 10 (pixels 72 to 79) lights its cell's columns 1 to 6.
    platform::set_text_position(3, 10);
    platform::print_text("-", false);
    EXPECT_EQ(changed_blocks(19), std::vector<int>{4});
    EXPECT_EQ(changed_blocks(18), std::vector<int>{});

    // An image of 4 x 2 put at x 637: its three columns on the screen.
    platform::ImageBuffer image = platform::create_image(4, 2, white);
    platform::blit_image(637.0f, 300.0f, image);
    platform::destroy_image(image);
    EXPECT_EQ(changed_blocks(300), std::vector<int>{39});
    EXPECT_EQ(changed_blocks(301), std::vector<int>{39});

    platform::clear_screen();
    EXPECT_EQ(changed_blocks(479), first_blocks(40));
    forget_changes();
    EXPECT_EQ(changed_rows(), std::vector<int>{});
}

// A block is as narrow as 64 of them across the screen allow, and never
// below 16 columns; the rows and blocks past the screen's edges are never
// marked, nor left marked.
TEST(ChangedBlocks, SixtyFourBlocksAtMostSpanARow) {
    const int widths[][2] = {{1, 4}, {640, 4}, {1024, 4}, {1025, 5}, {2048, 5}, {2049, 6}, {4096, 6}};
    for (const auto& [width, shift] : widths) {
        EXPECT_EQ(platform::detail::block_shift_for(width), shift) << width;
    }
    platform::detail::Screen s;
    s.width = 1025;
    s.height = 70;
    platform::detail::size_changes(s);
    ASSERT_EQ(s.changed_rows.size(), 2u);
    EXPECT_EQ(s.changed_rows[0], ~std::uint64_t{0});
    EXPECT_EQ(s.changed_rows[1], std::uint64_t{0x3F});  // rows 64 to 69
    EXPECT_EQ(s.changed_blocks[69], (std::uint64_t{1} << 33) - 1);  // 33 blocks of 32
    EXPECT_EQ(platform::detail::changed_column_range(s, 69).to, 1025);
    platform::detail::mark_no_row_changed(s);
    EXPECT_FALSE(s.any_row_changed);
    for (int y = 0; y < s.height; ++y) {
        EXPECT_EQ(s.changed_blocks[static_cast<std::size_t>(y)], 0u) << y;
    }
    EXPECT_EQ(s.changed_rows[0] | s.changed_rows[1], 0u);
    platform::detail::mark_columns_changed(s, 65, 1000, 1025);
    EXPECT_EQ(s.changed_rows[1], std::uint64_t{2});
    EXPECT_EQ(s.changed_blocks[65], std::uint64_t{3} << 31);  // columns 992 to 1024
    EXPECT_EQ(platform::detail::changed_column_range(s, 65).from, 992);
}

// Whatever is drawn, a pixel that differs from the picture last presented
// lies within its row's changed blocks: the window compares only those.
TEST_F(ChangedRows, EveryChangedPixelLiesWithinItsRowsChangedBlocks) {
    const platform::detail::Screen& s = platform::detail::screen();
    std::uint32_t state = 99;
    const auto next = [&state](int range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>((state >> 8) % static_cast<std::uint32_t>(range));
    };
    const std::uint32_t colours[] = {white, black, red, green, blue};
    for (int present = 0; present < 40; ++present) {
        const std::vector<std::uint16_t> presented(s.pixels.begin(), s.pixels.end());
        forget_changes();
        for (int call = 0; call < 12; ++call) {
            const std::uint32_t colour = colours[static_cast<int>(next(5))];
            const float x = next(700) - 30.0f;
            const float y = next(540) - 30.0f;
            switch (call % 4) {
                case 0: set_pixel(x, y, colour); break;
                case 1: platform::draw_line_or_box(x, y, next(640), next(480), colour, 0, 0xF0F0); break;
                case 2: platform::draw_circle(x, y, next(40) + 1.0f, colour, 0, 0, 0, call % 3 == 0 ? -1 : 0, 0); break;
                default:
                    platform::set_text_position(static_cast<int>(next(62)), static_cast<int>(next(82)));
                    platform::print_text(call % 8 == 3 ? "Ab-" : "   ", false);
                    break;
            }
        }
        int outside = 0;
        for (int y = 0; y < s.height; ++y) {
            const std::uint64_t blocks = s.changed_blocks[static_cast<std::size_t>(y)];
            for (int x = 0; x < s.width; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * s.width + x;
                const bool marked = platform::detail::row_changed(s, y) && ((blocks >> (x / 16)) & 1u) != 0;
                outside += presented[at] != s.pixels[at] && !marked ? 1 : 0;
            }
        }
        ASSERT_EQ(outside, 0) << "present " << present;
    }
}

}  // namespace
}  // namespace loopchase_test
