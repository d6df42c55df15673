// The nearest-pixel rounding on its own, for every kind of float32, and the
// record of changed rows (and of their changed columns) the window back end
// presents from.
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

    // The changed columns of a row as {from, to}, {} when it has none.
    static std::vector<int> changed_columns(int y) {
        const platform::detail::Screen& s = platform::detail::screen();
        const platform::detail::ColumnRange& range = s.changed_columns[static_cast<std::size_t>(y)];
        EXPECT_EQ(s.row_changed[static_cast<std::size_t>(y)] != 0, range.from < range.to) << "row " << y;
        return range.from < range.to ? std::vector<int>{range.from, range.to} : std::vector<int>{};
    }

    static std::vector<int> changed_rows() {
        const platform::detail::Screen& s = platform::detail::screen();
        std::vector<int> rows;
        for (int y = 0; y < s.height; ++y) {
            if (s.row_changed[static_cast<std::size_t>(y)] != 0) {
                rows.push_back(y);
            }
        }
        EXPECT_EQ(s.any_row_changed, !rows.empty());
        return rows;
    }
};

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

// Each drawing call's changed columns, worked out from what it draws.
TEST_F(ChangedRows, ARowsChangedColumnsRunFromItsFirstChangedPixelToItsLast) {
    forget_changes();
    set_pixel(30.0f, 20.0f, white);
    set_pixel(10.0f, 20.0f, white);
    set_pixel(20.0f, 20.0f, black);  // as it was: no change
    EXPECT_EQ(changed_columns(20), (std::vector<int>{10, 31}));
    set_pixel(639.0f, 20.0f, white);
    EXPECT_EQ(changed_columns(20), (std::vector<int>{10, 640}));

    // A box over columns 100 to 120; then its middle row drawn again as it
    // is, and across to the left edge.
    platform::draw_line_or_box(100.0f, 40.0f, 120.0f, 42.0f, red, 2, 0xFFFF);
    EXPECT_EQ(changed_columns(40), (std::vector<int>{100, 121}));
    forget_changes();
    platform::draw_line_or_box(100.0f, 41.0f, 120.0f, 41.0f, red, 0, 0xFFFF);
    EXPECT_EQ(changed_columns(41), std::vector<int>{});
    platform::draw_line_or_box(-50.0f, 41.0f, 105.0f, 41.0f, blue, 0, 0xFFFF);
    EXPECT_EQ(changed_columns(41), (std::vector<int>{0, 106}));

    // "-" in text column 10 (pixels 72 to 79) lights its cell's columns 1 to 6.
    platform::set_text_position(3, 10);
    platform::print_text("-", false);
    EXPECT_EQ(changed_columns(19), (std::vector<int>{73, 79}));
    EXPECT_EQ(changed_columns(18), std::vector<int>{});

    // An image of 4 x 2 put at x 637: its three columns on the screen.
    platform::ImageBuffer image = platform::create_image(4, 2, white);
    platform::blit_image(637.0f, 300.0f, image);
    platform::destroy_image(image);
    EXPECT_EQ(changed_columns(300), (std::vector<int>{637, 640}));
    EXPECT_EQ(changed_columns(301), (std::vector<int>{637, 640}));

    platform::clear_screen();
    EXPECT_EQ(changed_columns(479), (std::vector<int>{0, 640}));
    forget_changes();
    EXPECT_EQ(changed_rows(), std::vector<int>{});
}

// Whatever is drawn, a pixel that differs from the picture last presented
// lies within its row's changed columns: the window compares only those.
TEST_F(ChangedRows, EveryChangedPixelLiesWithinItsRowsChangedColumns) {
    const platform::detail::Screen& s = platform::detail::screen();
    std::uint32_t state = 99;
    const auto next = [&state](int range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>((state >> 8) % static_cast<std::uint32_t>(range));
    };
    const std::uint32_t colours[] = {white, black, red, green, blue};
    for (int present = 0; present < 40; ++present) {
        const std::vector<std::uint16_t> presented = s.pixels;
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
            const platform::detail::ColumnRange& range = s.changed_columns[static_cast<std::size_t>(y)];
            for (int x = 0; x < s.width; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * s.width + x;
                outside += presented[at] != s.pixels[at] && (x < range.from || x >= range.to) ? 1 : 0;
            }
        }
        ASSERT_EQ(outside, 0) << "present " << present;
    }
}

}  // namespace
}  // namespace loopchase_test
