// The text grid: cells, glyphs, the text position and Print number.
#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <string_view>
#include <vector>

#include "platform/internal/screen.h"
#include "platform/screen_fixture.h"

namespace loopchase_test {
namespace {

struct Glyph {
    int code;
    std::array<std::uint8_t, 8> rows;
};

// Read from the console font by tests/font_reference.py, apart from the game's
// own font table: printable ASCII and a few characters of the upper half.
const Glyph reference_glyphs[] = {
#include "platform/font_expected.inc"
};

const Glyph& reference_glyph(int code) {
    for (const Glyph& glyph : reference_glyphs) {
        if (glyph.code == code) {
            return glyph;
        }
    }
    ADD_FAILURE() << "no reference glyph for " << code;
    return reference_glyphs[0];
}

int cell_left(int column) { return (column - 1) * 8; }
int cell_top(int row) { return (row - 1) * 8; }

// The 8 x 8 pixels from (left, top) as ASCII: '#' ink, '.' paper, '?' other.
std::string cell_picture_at(int left, int top, std::uint16_t ink, std::uint16_t paper) {
    std::string text;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const std::uint16_t value = pixel(left + x, top + y);
            text += value == ink ? '#' : value == paper ? '.' : '?';
        }
        text += '\n';
    }
    return text;
}

std::string cell_picture(int row, int column, std::uint16_t ink, std::uint16_t paper) {
    return cell_picture_at(cell_left(column), cell_top(row), ink, paper);
}

std::string glyph_picture(const Glyph& glyph) {
    std::string text;
    for (const std::uint8_t bits : glyph.rows) {
        for (int x = 0; x < 8; ++x) {
            text += ((bits >> (7 - x)) & 1) != 0 ? '#' : '.';
        }
        text += '\n';
    }
    return text;
}

const std::string blank_cell = glyph_picture(Glyph{0, {}});

// The characters shown, white on black, in `count` cells from (row, column),
// recognised by the reference glyphs; '?' for a cell that matches none.
std::string read_text(int row, int column, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string shown = cell_picture(row, column + i, white_565, 0);
        char found = '?';
        for (const Glyph& glyph : reference_glyphs) {
            if (glyph.code < 0x80 && glyph_picture(glyph) == shown) {
                found = static_cast<char>(glyph.code);
                break;
            }
        }
        text += found;
    }
    return text;
}

// Pixels in the rectangle that differ from `value`.
int pixels_other_than(std::uint16_t value, int left, int top, int width, int height) {
    int count = 0;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            count += pixel(x, y) != value ? 1 : 0;
        }
    }
    return count;
}

void paint_screen(std::uint32_t colour) {
    platform::draw_line_or_box(0.0f, 0.0f, 639.0f, 479.0f, colour, 2, 0xFFFF);
}

void print(std::string_view text, bool new_line = false) { platform::print_text(text, new_line); }

TEST_F(PlatformScreen, EveryPixelOfACellIsPaintedGlyphInForegroundRestInBackground) {
    paint_screen(red);
    platform::set_colour(blue, green, 0);
    platform::set_text_position(3, 5);
    print("A");
    EXPECT_EQ(cell_picture(3, 5, blue_565, green_565), glyph_picture(reference_glyph('A')));
    // Only the cell changed: 10 x 10 around it, the 36 border pixels are red.
    const int left = cell_left(5) - 1;
    const int top = cell_top(3) - 1;
    EXPECT_EQ(pixels_other_than(red_565, left, top, 10, 10), 64);
    EXPECT_EQ(pixels_other_than(red_565, 0, 0, screen_width, screen_height), 64);
}

TEST_F(PlatformScreen, GlyphsMatchTheConsoleFont) {
    int column = 1;
    for (const Glyph& glyph : reference_glyphs) {
        SCOPED_TRACE(testing::Message() << "character " << glyph.code);
        platform::set_text_position(10, column);
        const char character = static_cast<char>(glyph.code);
        print(std::string_view(&character, 1));
        EXPECT_EQ(cell_picture(10, column, white_565, 0), glyph_picture(glyph));
        column = column % 80 + 1;
    }
}

TEST_F(PlatformScreen, FullBlockAndSpaceFillTheWholeCell) {
    paint_screen(red);
    platform::set_text_position(1, 1);
    print("\xDB \xDB");
    EXPECT_EQ(pixels_other_than(white_565, 0, 0, 8, 8), 0);
    EXPECT_EQ(pixels_other_than(0, 8, 0, 8, 8), 0);
    EXPECT_EQ(pixels_other_than(white_565, 16, 0, 8, 8), 0);
}

TEST_F(PlatformScreen, CharacterZeroIsAnEmptyCellInTheBackground) {
    paint_screen(red);
    platform::set_colour(white, blue, 0);
    platform::set_text_position(2, 2);
    print(std::string_view("\0A", 2));
    EXPECT_EQ(cell_picture(2, 2, white_565, blue_565), blank_cell);
    EXPECT_EQ(cell_picture(2, 3, white_565, blue_565), glyph_picture(reference_glyph('A')));
}

struct PositionCase {
    int row;
    int column;
    int left;  // the cell's top-left pixel
    int top;
};

const PositionCase position_cases[] = {
    {1, 1, 0, 0}, {1, 2, 8, 0}, {2, 1, 0, 8}, {3, 5, 32, 16}, {30, 40, 312, 232}, {60, 80, 632, 472},
};

TEST_F(PlatformScreen, TextPositionRowAndColumnMapToTheCellsTopLeftPixel) {
    for (const PositionCase& c : position_cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << ", column " << c.column);
        platform::clear_screen();
        platform::set_text_position(c.row, c.column);
        print("\xDB");
        EXPECT_EQ(pixels_other_than(white_565, c.left, c.top, 8, 8), 0);
        EXPECT_EQ(lit_pixel_count(), 64);
    }
}

TEST_F(PlatformScreen, CellsOffTheGridAreClipped) {
    platform::set_text_position(1, 80);
    print("\xDB\xDB");  // the second cell would start at x 640
    platform::set_text_position(61, 1);
    print("\xDB");
    platform::set_text_position(0, 0);
    print("\xDB\xDB");  // (-8, -8) and (0, -8)
    platform::set_text_position(-1000000, 1000000);
    print("\xDB");
    EXPECT_EQ(pixels_other_than(white_565, 632, 0, 8, 8), 0);
    EXPECT_EQ(lit_pixel_count(), 64);
}

TEST_F(PlatformScreen, TextPositionsAtTheEndsOfTheIntRangePaintNothing) {
    constexpr int lowest = std::numeric_limits<int>::min();
    constexpr int highest = std::numeric_limits<int>::max();
    for (const auto& [row, column] : {std::pair{1, highest}, std::pair{1, lowest},
                                      std::pair{highest, 1}, std::pair{lowest, 1},
                                      std::pair{highest, highest}, std::pair{lowest, lowest}}) {
        platform::set_text_position(row, column);
        print("\xDB\xDB");  // the second cell steps past the column's end
    }
    for (const int row : {highest, lowest}) {
        platform::set_text_position(row, 1);
        print("\xDB", true);  // the new line steps past the row's end
        print("\xDB");
    }
    EXPECT_EQ(lit_pixel_count(), 0);
}

TEST_F(PlatformScreen, PrintingWithoutNewLineAdvancesTheColumn) {
    platform::set_text_position(4, 7);
    print("AB");
    print("C");
    print("");
    print("D");
    EXPECT_EQ(read_text(4, 6, 6), " ABCD ");
}

TEST_F(PlatformScreen, NewLineMovesToColumnOneOfTheNextRow) {
    platform::set_text_position(4, 7);
    print("AB", true);
    print("C", true);
    print("", true);
    print("D");
    EXPECT_EQ(read_text(4, 7, 2), "AB");
    EXPECT_EQ(read_text(5, 1, 2), "C ");
    EXPECT_EQ(read_text(6, 1, 1), " ");
    EXPECT_EQ(read_text(7, 1, 2), "D ");
    EXPECT_EQ(lit_pixel_count(), [] {
        int lit = 0;
        for (const int code : {'A', 'B', 'C', 'D'}) {
            for (const std::uint8_t bits : reference_glyph(code).rows) {
                for (int x = 0; x < 8; ++x) {
                    lit += (bits >> x) & 1;
                }
            }
        }
        return lit;
    }());
}

struct NumberCase {
    std::int8_t value;
    std::string_view shown;
};

const NumberCase number_cases[] = {
    {0, " 0"}, {-1, "-1"}, {1, " 1"}, {9, " 9"}, {10, " 10"}, {-10, "-10"}, {127, " 127"},
    {-128, "-128"},
};

TEST_F(PlatformScreen, PrintNumberWritesTheDecimalValueWithABlankWhenNotNegative) {
    for (const NumberCase& c : number_cases) {
        SCOPED_TRACE(testing::Message() << "value " << static_cast<int>(c.value));
        paint_screen(red);
        platform::set_text_position(5, 10);
        platform::print_number(c.value, false);
        EXPECT_EQ(read_text(5, 10, static_cast<int>(c.shown.size())), c.shown);
        // Nothing beyond the number's own cells.
        EXPECT_EQ(pixels_other_than(red_565, 0, 0, screen_width, screen_height),
                  64 * static_cast<int>(c.shown.size()));
        // The text position is just after it.
        print("X");
        EXPECT_EQ(read_text(5, 10 + static_cast<int>(c.shown.size()), 1), "X");
    }
}

TEST_F(PlatformScreen, PrintNumberWithNewLine) {
    platform::set_text_position(2, 30);
    platform::print_number(-5, true);
    platform::print_number(42, true);
    EXPECT_EQ(read_text(2, 30, 2), "-5");
    EXPECT_EQ(read_text(3, 1, 3), " 42");
    print("Z");
    EXPECT_EQ(read_text(4, 1, 1), "Z");
}

// The rows marked changed for the back end, as a list; the marks cleared.
std::vector<int> rows_marked_and_cleared() {
    platform::detail::Screen& s = platform::detail::screen();
    std::vector<int> rows;
    for (int y = 0; y < s.height; ++y) {
        if (s.row_changed[static_cast<std::size_t>(y)] != 0) {
            rows.push_back(y);
        }
    }
    std::fill(s.row_changed.begin(), s.row_changed.end(), std::uint8_t{0});
    s.any_row_changed = false;
    return rows;
}

TEST_F(PlatformScreen, TextPrintedAgainAsItWasMarksNoRowChanged) {
    const std::vector<int> cell_rows = {128, 129, 130, 131, 132, 133, 134, 135};  // text row 17
    rows_marked_and_cleared();
    platform::set_colour(white, black, platform::keep_background);
    platform::set_text_position(17, 20);
    platform::print_text("press 1 for cursor", true);
    EXPECT_EQ(rows_marked_and_cleared(), cell_rows);

    platform::set_text_position(17, 20);
    platform::print_text("press 1 for cursor", true);
    EXPECT_TRUE(rows_marked_and_cleared().empty());
    EXPECT_FALSE(platform::detail::screen().any_row_changed);

    // One character different: "1" and "2" differ in every row of the
    // cell but the blank bottom one. The same text in another colour.
    platform::set_text_position(17, 20);
    platform::print_text("press 2 for cursor", true);
    EXPECT_EQ(rows_marked_and_cleared(), std::vector<int>(cell_rows.begin(), cell_rows.end() - 1));
    platform::set_colour(red, black, platform::keep_background);
    platform::set_text_position(17, 20);
    platform::print_text("press 2 for cursor", true);
    EXPECT_EQ(rows_marked_and_cleared(), cell_rows);
}

}  // namespace
}  // namespace loopchase_test
