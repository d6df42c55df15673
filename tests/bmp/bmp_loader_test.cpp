// What the loader makes of the picture files it accepts: how their colours
// come to 5-6-5, how a picture of another size meets the image, and every
// variant of the format it takes.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "bmp_fixtures.h"
#include "platform/internal/bmp.h"

namespace bmp_test {
namespace {

using platform::detail::DecodedPicture;
using platform::detail::decode_bmp;

TEST_F(BmpImage, LoadingKeepsTheTopBitsOfEachChannel) {
    BmpLayout layout;
    layout.width = 3;
    layout.height = 1;
    // Packed 24-bit codes are 0xRRGGBB.
    layout.codes = {{0xFF0707, 0x07FB07, 0x0303F8}};
    write_bytes(path("bits.bmp"), make_bmp(layout));
    platform::ImageBuffer image = make_image(3, 1, 0xFF000000u);

    ASSERT_TRUE(platform::load_bmp_into_image(path("bits.bmp").c_str(), image));
    // 0xFF -> 31, 0x07 -> 0 (red, blue) or 1 (green), 0xFB -> 62, 0xF8 -> 31.
    EXPECT_EQ(image->pixels, (std::vector<std::uint16_t>{0xF820, 0x07C0, 0x001F}));
}

// Red, green and blue from x and y, with low bits that loading drops.
std::uint32_t pattern_code(int x, int y) {
    const std::uint32_t red = (static_cast<std::uint32_t>(x % 32) << 3) | 7u;
    const std::uint32_t green = (static_cast<std::uint32_t>(y % 64) << 2) | 3u;
    const std::uint32_t blue = (static_cast<std::uint32_t>((x + y) % 32) << 3) | 5u;
    return (red << 16) | (green << 8) | blue;
}

std::uint16_t pattern_565(int x, int y) {
    return static_cast<std::uint16_t>(((x % 32) << 11) | ((y % 64) << 5) | ((x + y) % 32));
}

BmpLayout pattern_picture(int width, int height) {
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.codes.assign(height, std::vector<std::uint32_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            layout.codes[y][x] = pattern_code(x, y);
        }
    }
    return layout;
}

TEST_F(BmpImage, LargerPictureIsCutToTheThumbnailsTopLeftPart) {
    write_bytes(path("high0.bmp"), make_bmp(pattern_picture(320, 240)));
    platform::ImageBuffer image = make_image(160, 120, 0xFF000000u);

    ASSERT_TRUE(platform::load_bmp_into_image(path("high0.bmp").c_str(), image));
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 160; ++x) {
            ASSERT_EQ(image->pixels[y * 160 + x], pattern_565(x, y)) << x << ", " << y;
        }
    }
}

TEST_F(BmpImage, SmallerPictureFillsTheTopLeftCornerAndLeavesTheRest) {
    write_bytes(path("high0.bmp"), make_bmp(pattern_picture(80, 60)));
    const std::uint16_t before = 0xA8B5;  // an odd colour, so that a black write shows
    platform::ImageBuffer image = make_image(160, 120, 0xFFA814A8u);
    ASSERT_EQ(image->pixels[0], before);

    ASSERT_TRUE(platform::load_bmp_into_image(path("high0.bmp").c_str(), image));
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 160; ++x) {
            const std::uint16_t expected = x < 80 && y < 60 ? pattern_565(x, y) : before;
            ASSERT_EQ(image->pixels[y * 160 + x], expected) << x << ", " << y;
        }
    }
}

// Accepted variants ----------------------------------------------------------

struct Colour {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

// The colours of the pictures below: their 8-bit channels, and what each
// becomes in 5-6-5. "m" is a middle grey whose 5-bit form 16 widens back to
// 0x84, so that every variant gives the same value for it.
const std::map<char, Colour> colours = {
    {'.', {0x00, 0x00, 0x00}}, {'r', {0xFF, 0x00, 0x00}}, {'g', {0x00, 0xFF, 0x00}},
    {'b', {0x00, 0x00, 0xFF}}, {'w', {0xFF, 0xFF, 0xFF}}, {'m', {0x84, 0x84, 0x84}},
};
const std::map<char, std::uint16_t> colours_565 = {
    {'.', 0x0000}, {'r', 0xF800}, {'g', 0x07E0}, {'b', 0x001F}, {'w', 0xFFFF}, {'m', 0x8430},
};

using Picture = std::vector<std::string>;
const Picture five_by_three = {
    "rgbwm",
    "m.r.g",
    "bbw.r",
};
// Nine pixels: a row of the 1-bit variant runs into a second byte.
const Picture two_colours = {
    "w..w.ww.w",
    ".ww.w..w.",
};

using CodeOf = std::uint32_t (*)(char);

std::uint32_t code_888(char name) {
    const Colour c = colours.at(name);
    return (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
}
std::uint32_t code_888_high_byte(char name) { return code_888(name) | 0xAB000000u; }
std::uint32_t code_555(char name) {
    const Colour c = colours.at(name);
    return (std::uint32_t{c.red} >> 3 << 10) | (std::uint32_t{c.green} >> 3 << 5) |
           (std::uint32_t{c.blue} >> 3);
}
std::uint32_t code_565(char name) {
    const Colour c = colours.at(name);
    return (std::uint32_t{c.red} >> 3 << 11) | (std::uint32_t{c.green} >> 2 << 5) |
           (std::uint32_t{c.blue} >> 3);
}
// 10 bits each, red highest; the two low bits are set, and dropped on loading.
std::uint32_t code_10_10_10(char name) {
    const Colour c = colours.at(name);
    return ((std::uint32_t{c.red} << 2 | 3u) << 20) | ((std::uint32_t{c.green} << 2 | 3u) << 10) |
           (std::uint32_t{c.blue} << 2 | 3u);
}
// Blue in the third byte, red in the lowest.
std::uint32_t code_bgr_reversed(char name) {
    const Colour c = colours.at(name);
    return (std::uint32_t{c.blue} << 16) | (std::uint32_t{c.green} << 8) | c.red;
}
// Indices into palette_of_six, which lists the colours in another order.
std::uint32_t code_index(char name) { return static_cast<std::uint32_t>(std::string("mwbgr.").find(name)); }
std::uint32_t code_bit(char name) { return name == 'w' ? 1u : 0u; }

std::vector<PaletteEntry> palette_of(const std::string& names) {
    std::vector<PaletteEntry> palette;
    for (const char name : names) {
        const Colour c = colours.at(name);
        palette.push_back({c.red, c.green, c.blue});
    }
    return palette;
}

struct Variant {
    const char* name;
    BmpLayout layout;  // width, height and codes are filled from the picture
    const Picture* picture;
    CodeOf code_of;
};

std::vector<Variant> accepted_variants() {
    const auto layout = [](std::uint32_t header_size, std::uint16_t bits, std::uint32_t compression,
                         std::vector<std::uint32_t> masks, bool top_down = false) {
        BmpLayout s;
        s.header_size = header_size;
        s.bits = bits;
        s.compression = compression;
        s.masks = std::move(masks);
        s.top_down = top_down;
        return s;
    };
    const auto indexed = [](std::uint32_t header_size, std::uint16_t bits, const std::string& names,
                            std::uint32_t colours_used) {
        BmpLayout s;
        s.header_size = header_size;
        s.bits = bits;
        s.palette = palette_of(names);
        s.colours_used = colours_used;
        return s;
    };
    // A 4-bit table given whole (colours used 0 means all 16 entries).
    const std::string sixteen = "mwbgr.rrrrrrrrrr";
    return {
        {"24 bits, bottom-up", layout(40, 24, 0, {}), &five_by_three, code_888},
        {"24 bits, top-down", layout(40, 24, 0, {}, true), &five_by_three, code_888},
        {"24 bits, 12-byte core header", layout(12, 24, 0, {}), &five_by_three, code_888},
        {"24 bits, 108-byte header", layout(108, 24, 0, {}), &five_by_three, code_888},
        {"24 bits, 124-byte header, top-down", layout(124, 24, 0, {}, true), &five_by_three,
         code_888},
        {"32 bits, 8-8-8 by default, top byte ignored", layout(40, 32, 0, {}), &five_by_three,
         code_888_high_byte},
        {"32 bits, masks after a 40-byte header", layout(40, 32, 3, {0x3FF00000u, 0xFFC00u, 0x3FFu}),
         &five_by_three, code_10_10_10},
        {"32 bits, alpha masks after a 40-byte header",
         layout(40, 32, 6, {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u}), &five_by_three,
         code_888_high_byte},
        {"32 bits, masks in a 56-byte header", layout(56, 32, 3, {0xFFu, 0xFF00u, 0xFF0000u, 0}),
         &five_by_three, code_bgr_reversed},
        {"32 bits, masks in a 124-byte header, top-down",
         layout(124, 32, 3, {0xFFu, 0xFF00u, 0xFF0000u, 0}, true), &five_by_three,
         code_bgr_reversed},
        {"16 bits, 5-5-5 by default", layout(40, 16, 0, {}), &five_by_three, code_555},
        {"16 bits, masks of a 52-byte header ignored without bit fields",
         layout(52, 16, 0, {0xF800u, 0x07E0u, 0x001Fu}), &five_by_three, code_555},
        {"16 bits, 5-6-5 masks after a 40-byte header", layout(40, 16, 3, {0xF800u, 0x07E0u, 0x001Fu}),
         &five_by_three, code_565},
        {"16 bits, 5-6-5 masks in a 108-byte header",
         layout(108, 16, 3, {0xF800u, 0x07E0u, 0x001Fu, 0}), &five_by_three, code_565},
        {"8 bits, six colours", indexed(40, 8, "mwbgr.", 6), &five_by_three, code_index},
        {"8 bits, 12-byte core header", indexed(12, 8, std::string("mwbgr.") + std::string(250, '.'), 0),
         &five_by_three, code_index},
        {"4 bits, whole table", indexed(40, 4, sixteen, 0), &five_by_three, code_index},
        {"4 bits, 12-byte core header", indexed(12, 4, sixteen, 0), &five_by_three, code_index},
        {"1 bit", indexed(40, 1, ".w", 2), &two_colours, code_bit},
        {"1 bit, 124-byte header, colours swapped", indexed(124, 1, "w.", 0), &two_colours,
         [](char name) { return name == 'w' ? 0u : 1u; }},
        {"1 bit, 12-byte core header", indexed(12, 1, ".w", 0), &two_colours, code_bit},
    };
}

TEST_F(BmpImage, LoadsEveryAcceptedVariant) {
    for (Variant& variant : accepted_variants()) {
        SCOPED_TRACE(variant.name);
        const Picture& picture = *variant.picture;
        const int width = static_cast<int>(picture[0].size());
        const int height = static_cast<int>(picture.size());
        variant.layout.width = width;
        variant.layout.height = height;
        for (const std::string& line : picture) {
            std::vector<std::uint32_t> codes;
            for (const char name : line) {
                codes.push_back(variant.code_of(name));
            }
            variant.layout.codes.push_back(codes);
        }
        write_bytes(path("variant.bmp"), make_bmp(variant.layout));
        const std::uint16_t before = 0x1234;
        platform::ImageBuffer image = make_image(width + 1, height + 1, 0xFF1046A0u);
        ASSERT_EQ(image->pixels[0], before);

        ASSERT_TRUE(platform::load_bmp_into_image(path("variant.bmp").c_str(), image));
        for (int y = 0; y <= height; ++y) {
            for (int x = 0; x <= width; ++x) {
                const std::uint16_t expected =
                    x < width && y < height ? colours_565.at(picture[y][x]) : before;
                EXPECT_EQ(image->pixels[y * (width + 1) + x], expected) << x << ", " << y;
            }
        }
    }
}

// Channels of other widths than 8 are widened to 8 bits by repeating their
// bits before the top bits are kept.
TEST(BmpLoader, WidensChannelsOfOtherWidths) {
    struct Case {
        const char* name;
        std::uint16_t bits;
        std::array<std::uint32_t, 3> masks;
        std::uint32_t pixel;
        std::uint16_t expected;
    };
    const Case cases[] = {
        // 8 of 4 bits -> 0x88 -> r5 17, g6 34, b5 17.
        {"4-4-4", 16, {0x0F00u, 0x00F0u, 0x000Fu}, 0x0888u, 0x8C51},
        // g5 16 -> 0x84 -> g6 33 (a plain shift by one would give 32).
        {"5-5-5 green 16", 16, {0x7C00u, 0x03E0u, 0x001Fu}, 0x0200u, 0x0420},
        // 101 -> 0xB6 -> r5 22; 010 -> 0x49 -> g6 18; 01 -> 0x55 -> b5 10.
        {"3-3-2", 16, {0xE000u, 0x1C00u, 0x0300u}, 0xA900u, 0xB24A},
        // One bit of red -> 0xFF; masks of zero give no green and blue.
        {"1-bit red, no green or blue", 16, {0x8000u, 0, 0}, 0xFFFFu, 0xF800},
        // 12 bits 0xABC keep 0xAB -> r5 21.
        {"12-bit red", 32, {0xFFF00000u, 0, 0}, 0xABC00000u, 0xA800},
        // A mask of all 32 bits keeps the top byte 0x12 -> r5 2.
        {"32-bit red", 32, {0xFFFFFFFFu, 0, 0}, 0x12345678u, 0x1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpLayout layout;
        layout.width = 1;
        layout.height = 1;
        layout.bits = c.bits;
        layout.compression = 3;
        layout.masks = {c.masks[0], c.masks[1], c.masks[2]};
        layout.codes = {{c.pixel}};
        const Bytes file = make_bmp(layout);
        DecodedPicture picture;
        ASSERT_TRUE(decode_bmp(file.data(), file.size(), 1, 1, picture));
        ASSERT_EQ(picture.pixels.size(), 1u);
        EXPECT_EQ(picture.pixels[0], c.expected);
    }
}

// Odd but harmless files that the loader takes.
TEST(BmpLoader, TakesHarmlessOddities) {
    BmpLayout indexed;
    indexed.bits = 8;
    indexed.width = 4;
    indexed.height = 1;
    indexed.palette = palette_of("rg");
    indexed.colours_used = 2;
    // Indices 2 and 255 lie beyond the two-entry table: black.
    indexed.codes = {{0, 2, 1, 255}};
    DecodedPicture picture;
    const Bytes beyond_table = make_bmp(indexed);
    ASSERT_TRUE(decode_bmp(beyond_table.data(), beyond_table.size(), 4, 1, picture));
    EXPECT_EQ(picture.pixels, (std::vector<std::uint16_t>{0xF800, 0x0000, 0x07E0, 0x0000}));

    // "Colours used" far above 256: only the entries before the pixel rows count.
    Bytes forged_count = make_bmp(indexed);
    set_u32(forged_count, 46, 0x7FFFFFFFu);
    ASSERT_TRUE(decode_bmp(forged_count.data(), forged_count.size(), 4, 1, picture));
    EXPECT_EQ(picture.pixels, (std::vector<std::uint16_t>{0xF800, 0x0000, 0x07E0, 0x0000}));

    // The file size and pixel-row size fields are not relied on.
    Bytes forged_sizes = make_bmp(indexed);
    set_u32(forged_sizes, 2, 0xFFFFFFFFu);
    set_u32(forged_sizes, 34, 0xFFFFFFFFu);
    ASSERT_TRUE(decode_bmp(forged_sizes.data(), forged_sizes.size(), 4, 1, picture));
    EXPECT_EQ(picture.pixels, (std::vector<std::uint16_t>{0xF800, 0x0000, 0x07E0, 0x0000}));

    // A file cut in the last row's padding still holds every pixel.
    BmpLayout odd = pattern_picture(5, 2);
    Bytes cut_padding = make_bmp(odd);
    cut_padding.pop_back();
    ASSERT_TRUE(decode_bmp(cut_padding.data(), cut_padding.size(), 5, 2, picture));
    EXPECT_EQ(picture.pixels[0], pattern_565(0, 0));
    EXPECT_EQ(picture.pixels[9], pattern_565(4, 1));

    // A top-down picture needs only the rows that are decoded.
    odd.top_down = true;
    odd.height = 2;
    Bytes first_row_only = make_bmp(odd);
    first_row_only.resize(54 + 16);
    ASSERT_TRUE(decode_bmp(first_row_only.data(), first_row_only.size(), 5, 1, picture));
    EXPECT_EQ(picture.width, 5);
    EXPECT_EQ(picture.height, 1);
    EXPECT_EQ(picture.pixels[4], pattern_565(4, 0));
}

}  // namespace
}  // namespace bmp_test
