// The text grid: cells, glyphs, the text position and Print number.
#include <array>
#include <bit>
#include <limits>
#include <utility>
#include <string_view>
#include <vector>

#include "platform/screen_fixture.h"

namespace loopchase_test {
namespace {

struct Glyph {
    int code;
    std::array<std::uint8_t, 8> rows;
};

// Every character, read from the console fonts by tests/font_reference.py,
// apart from the game's own font table.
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
            if (glyph.code >= 0x20 && glyph.code < 0x80 && glyph_picture(glyph) == shown) {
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

// The ink of a printed cell, row by row, bit 7 the leftmost pixel.
std::array<std::uint8_t, 8> shown_rows(int row, int column) {
    std::array<std::uint8_t, 8> rows{};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            if (pixel(cell_left(column) + x, cell_top(row) + y) == white_565) {
                rows[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
            }
        }
    }
    return rows;
}

std::array<std::uint8_t, 8> printed_rows(unsigned char code) {
    platform::clear_screen();
    platform::set_text_position(1, 1);
    const char character = static_cast<char>(code);
    print(std::string_view(&character, 1));
    return shown_rows(1, 1);
}

// The code page 437 pictures that a Latin-1 console font gets wrong: double
// box lines are not single ones, the triangles are not arrows.
TEST_F(PlatformScreen, CodePage437ShapesThatMustDiffer) {
    const std::pair<unsigned char, unsigned char> pairs[] = {
        {0xC9, 0xDA},  // double and single down-and-right corners
        {0xCD, 0xC4},  // double and single horizontal lines
        {0xBA, 0xB3},  // double and single vertical lines
        {0x1E, 0x18},  // up-pointing triangle and up arrow
        {0x1F, 0x19},  // down-pointing triangle and down arrow
    };
    for (const auto& [one, other] : pairs) {
        SCOPED_TRACE(testing::Message() << "characters " << int{one} << " and " << int{other});
        EXPECT_NE(printed_rows(one), printed_rows(other));
    }
}

// The VGA 8 x 8 lines: the single horizontal line is row 4 lit across the
// cell, the double one rows 2 and 4; the vertical lines are two pixels wide,
// the double one two such lines with a gap between.
TEST_F(PlatformScreen, BoxLinesAreWholeRowsAndColumnsOfTheCell) {
    using Rows = std::array<std::uint8_t, 8>;
    EXPECT_EQ(printed_rows(0xC4), (Rows{0, 0, 0, 0, 0xFF, 0, 0, 0}));
    EXPECT_EQ(printed_rows(0xCD), (Rows{0, 0, 0xFF, 0, 0xFF, 0, 0, 0}));
    EXPECT_EQ(printed_rows(0xB3), (Rows{0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}));
    EXPECT_EQ(printed_rows(0xBA), (Rows{0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36}));
}

// A triangle: its lit rows are one run each, centred on the cell's middle
// pair of columns, growing towards its base.
TEST_F(PlatformScreen, TrianglesWidenTowardsTheirBase) {
    const auto widths = [](const std::array<std::uint8_t, 8>& rows) {
        std::vector<int> lit;
        for (const std::uint8_t bits : rows) {
            if (bits == 0) {
                continue;
            }
            const int width = std::popcount(bits);
            const int first = std::countl_zero(bits);
            EXPECT_EQ(8 - first - std::countr_zero(bits), width) << "a run with a gap";
            EXPECT_EQ(2 * first + width, 8) << "a run off the middle";
            lit.push_back(width);
        }
        return lit;
    };
    EXPECT_EQ(widths(printed_rows(0x1E)), (std::vector<int>{2, 4, 6, 8, 8}));
    EXPECT_EQ(widths(printed_rows(0x1F)), (std::vector<int>{8, 8, 6, 4, 2}));
}

// Code page 437 has a picture for every code but the blanks 0, 32 and 255.
TEST_F(PlatformScreen, OnlyCharactersZeroSpaceAndNonBreakingSpaceAreBlank) {
    for (int code = 0; code < 256; ++code) {
        const bool blank = code == 0x00 || code == 0x20 || code == 0xFF;
        SCOPED_TRACE(testing::Message() << "character " << code);
        const std::array<std::uint8_t, 8> empty{};
        EXPECT_EQ(printed_rows(static_cast<unsigned char>(code)) == empty, blank);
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

// Text printed again where and as it was: whatever changed its cells or
// their band since shows as printed again, and the text position moves on
// as printing moves it.
struct Between {
    const char* what;
    void (*change)();
};

const Between betweens[] = {
    {"nothing", [] {}},
    {"a pixel of a cell", [] { platform::set_pixel(cell_left(21) + 3.0f, cell_top(17) + 4.0f, 0xFF808080u); }},
    {"a line through the band, beside the text",
     [] { platform::draw_line_or_box(0.0f, 135.0f, 100.0f, 135.0f, 0xFFFFFFFFu, 0, 0xFFFF); }},
    {"the screen cleared", [] { platform::clear_screen(); }},
    {"other text over it", [] {
         platform::set_text_position(17, 21);
         print("x");
     }},
};

TEST_F(PlatformScreen, TextPrintedAgainShowsAsPrintedWhateverChangedBetween) {
    for (const Between& b : betweens) {
        SCOPED_TRACE(b.what);
        platform::clear_screen();
        platform::set_text_position(17, 20);
        print("AB");
        b.change();
        platform::set_text_position(17, 20);
        print("AB");
        print("C", true);
        print("D");
        EXPECT_EQ(read_text(17, 19, 5), " ABC ");
        EXPECT_EQ(read_text(18, 1, 2), "D ");
    }
}

TEST_F(PlatformScreen, AnotherTextOrTheSameElsewhereOrInOtherColoursIsPainted) {
    platform::set_text_position(17, 20);
    print("AB");
    platform::set_text_position(17, 20);
    print("CD");
    platform::set_text_position(17, 30);
    print("CD");
    EXPECT_EQ(read_text(17, 20, 12), "CD        CD");
    platform::set_colour(0xFFFF0000u, 0, platform::keep_background);
    platform::set_text_position(17, 30);
    print("AB");
    EXPECT_EQ(cell_picture(17, 31, red_565, 0), glyph_picture(reference_glyph('B')));
    platform::set_colour(0xFFFF0000u, 0xFF0000FFu, 0);
    platform::set_text_position(17, 30);
    print("AB");
    EXPECT_EQ(cell_picture(17, 31, red_565, blue_565), glyph_picture(reference_glyph('B')));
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

}  // namespace
}  // namespace loopchase_test
