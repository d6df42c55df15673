// The thumbnail picture files the game writes: their bytes, field by field,
// and what loading one gives back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "bmp_fixtures.h"
#include "platform/internal/bmp.h"

namespace bmp_test {
namespace {

using platform::detail::encode_bmp;

// The 54 header bytes of a 160 x 120 thumbnail, field by field.
constexpr std::array<std::uint8_t, 54> thumbnail_header = {
    0x42, 0x4D,              // signature "BM"
    0x36, 0xE1, 0x00, 0x00,  // file size 57654
    0x00, 0x00,              // reserved
    0x00, 0x00,              // reserved
    0x36, 0x00, 0x00, 0x00,  // offset of the pixel rows 54
    0x28, 0x00, 0x00, 0x00,  // information header size 40
    0xA0, 0x00, 0x00, 0x00,  // width 160
    0x78, 0x00, 0x00, 0x00,  // height 120
    0x01, 0x00,              // colour planes 1
    0x18, 0x00,              // bits per pixel 24
    0x00, 0x00, 0x00, 0x00,  // compression none
    0x00, 0xE1, 0x00, 0x00,  // size of the pixel rows 57600
    0x12, 0x0B, 0x00, 0x00,  // horizontal resolution 2834
    0x12, 0x0B, 0x00, 0x00,  // vertical resolution 2834
    0x00, 0x00, 0x00, 0x00,  // colours used
    0x00, 0x00, 0x00, 0x00,  // important colours
};

TEST_F(BmpImage, SavedThumbnailHasTheExactHeadersAndLength) {
    platform::ImageBuffer image = make_image(160, 120, 0xFF123456u);
    ASSERT_TRUE(platform::save_image_bmp(path("high0.bmp").c_str(), image));

    const Bytes file = read_bytes(path("high0.bmp"));
    ASSERT_EQ(file.size(), 57654u);
    EXPECT_TRUE(std::equal(thumbnail_header.begin(), thumbnail_header.end(), file.begin()));
    EXPECT_EQ(names_in_directory(), std::vector<std::string>{"high0.bmp"});
}

// One pixel per case: the three bytes blue, green, red it is stored as.
TEST(BmpWriter, WidensEachChannelAsTheFileFormatSays) {
    struct Case {
        std::uint16_t pixel;
        std::array<std::uint8_t, 3> blue_green_red;
    };
    const Case cases[] = {
        {0x0400, {0x00, 0x84, 0x00}},  // g6 = 32: 0x80 | 0x04
        {0x0100, {0x00, 0x21, 0x00}},  // g6 = 8: low bits by a shift of 3, not 4
        {0x03E0, {0x00, 0x7F, 0x00}},  // g6 = 31
        {0x0020, {0x00, 0x04, 0x00}},  // g6 = 1
        {0x07E0, {0x00, 0xFF, 0x00}},  // g6 = 63
        {0x0001, {0x08, 0x00, 0x00}},  // b5 = 1
        {0x0010, {0x84, 0x00, 0x00}},  // b5 = 16
        {0x8000, {0x00, 0x00, 0x84}},  // r5 = 16
        {0x0800, {0x00, 0x00, 0x08}},  // r5 = 1
        {0xFFFF, {0xFF, 0xFF, 0xFF}},
        {0x0000, {0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixel);
        const Bytes file = encode_bmp(1, 1, &c.pixel);
        ASSERT_EQ(file.size(), 58u);  // one row of 3 bytes padded to 4
        EXPECT_EQ(file[54], c.blue_green_red[0]);
        EXPECT_EQ(file[55], c.blue_green_red[1]);
        EXPECT_EQ(file[56], c.blue_green_red[2]);
        EXPECT_EQ(file[57], 0x00);
    }
}

TEST(BmpWriter, StoresRowsBottomUpPaddedWithZeros) {
    // Top row red, green, blue; bottom row white, black, r5 = 1.
    const std::uint16_t pixels[] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x0800};
    const Bytes file = encode_bmp(3, 2, pixels);

    const Bytes expected_rows = {
        0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,  // bottom row
        0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00,  // top row
    };
    ASSERT_EQ(file.size(), 54u + 24u);
    EXPECT_EQ(Bytes(file.begin() + 2, file.begin() + 6), (Bytes{78, 0, 0, 0}));
    EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 26), (Bytes{3, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(Bytes(file.begin() + 34, file.begin() + 38), (Bytes{24, 0, 0, 0}));
    EXPECT_EQ(Bytes(file.begin() + 54, file.end()), expected_rows);
}

// Saving widens green with a shift of 3 and loading keeps the top 6 bits, so
// a green value with its top bit set and its lowest bit clear comes back with
// the lowest bit set (32 is stored as 0x84 and read back as 33). Red, blue
// and every other green value come back as they were.
TEST_F(BmpImage, SaveThenLoadGivesBackEveryColourAsTheFormatAllows) {
    platform::ImageBuffer saved = make_image(256, 256, 0xFF000000u);
    for (std::size_t i = 0; i < saved->pixels.size(); ++i) {
        saved->pixels[i] = static_cast<std::uint16_t>(i);
    }
    ASSERT_TRUE(platform::save_image_bmp(path("every.bmp").c_str(), saved));
    platform::ImageBuffer loaded = make_image(256, 256, 0xFF000000u);
    ASSERT_TRUE(platform::load_bmp_into_image(path("every.bmp").c_str(), loaded));

    int differences = 0;
    for (std::uint32_t value = 0; value < 65536; ++value) {
        const std::uint32_t green = (value >> 5) & 0x3Fu;
        const std::uint32_t green_back = (green & 0x20u) != 0 ? (green | 1u) : green;
        const auto expected = static_cast<std::uint16_t>((value & 0xF81Fu) | (green_back << 5));
        if (loaded->pixels[value] != expected && ++differences <= 5) {
            ADD_FAILURE() << "pixel " << value << " came back as " << loaded->pixels[value];
        }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_EQ(loaded->pixels[0x0400], 0x0420);  // g6 = 32 comes back as 33
    EXPECT_EQ(loaded->pixels[0x0420], 0x0420);
}

}  // namespace
}  // namespace bmp_test
