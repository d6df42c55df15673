// Files the loader must refuse without reading outside them, allocating from
// forged sizes or touching the image.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "bmp_fixtures.h"
#include "platform/internal/bmp.h"

namespace bmp_test {
namespace {

using platform::detail::DecodedPicture;
using platform::detail::decode_bmp;

// A 4 x 4 24-bit picture, 102 bytes: headers 0..53, rows of 12 bytes.
Bytes small_24_bit() {
    BmpLayout layout;
    layout.width = 4;
    layout.height = 4;
    layout.codes.assign(4, std::vector<std::uint32_t>(4, 0x808080u));
    return make_bmp(layout);
}

// A 4 x 4 8-bit picture with a two-entry table: rows at 62.
Bytes small_8_bit() {
    BmpLayout layout;
    layout.width = 4;
    layout.height = 4;
    layout.bits = 8;
    layout.palette = {{0xFF, 0, 0}, {0, 0xFF, 0}};
    layout.colours_used = 2;
    layout.codes.assign(4, std::vector<std::uint32_t>{0, 1, 0, 1});
    return make_bmp(layout);
}

// A 4 x 4 picture with the 12-byte core header: rows at 26.
Bytes small_core() {
    BmpLayout layout;
    layout.header_size = 12;
    layout.width = 4;
    layout.height = 4;
    layout.codes.assign(4, std::vector<std::uint32_t>(4, 0x808080u));
    return make_bmp(layout);
}

// A 1 x 1 32-bit picture whose four masks follow a 40-byte header: rows at 70.
Bytes alpha_masked() {
    BmpLayout layout;
    layout.width = 1;
    layout.height = 1;
    layout.bits = 32;
    layout.compression = 6;
    layout.masks = {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u};
    layout.codes = {{0xFFFFFFFFu}};
    return make_bmp(layout);
}

Bytes cut(Bytes file, std::size_t length) {
    file.resize(length);
    return file;
}

Bytes with_u32(Bytes file, std::size_t at, std::uint32_t value) {
    set_u32(file, at, value);
    return file;
}

Bytes with_u16(Bytes file, std::size_t at, std::uint32_t value) {
    set_u16(file, at, value);
    return file;
}

constexpr std::size_t signature = 0;
constexpr std::size_t pixel_offset = 10;
constexpr std::size_t header_size = 14;
constexpr std::size_t width = 18;
constexpr std::size_t height = 22;
constexpr std::size_t bits = 28;
constexpr std::size_t compression = 30;
constexpr std::size_t core_width = 18;
constexpr std::size_t core_bits = 24;

struct Hostile {
    const char* name;
    Bytes file;
};

std::vector<Hostile> hostile_files() {
    const Bytes good = small_24_bit();
    const Bytes indexed = small_8_bit();
    const Bytes core = small_core();
    const std::uint32_t int_min = static_cast<std::uint32_t>(INT_MIN);
    return {
        {"empty", {}},
        {"one byte", cut(good, 1)},
        {"file header only", cut(good, 14)},
        {"cut inside the header size", cut(good, 16)},
        {"cut inside the information header", cut(good, 30)},
        {"cut after the headers", cut(good, 54)},
        {"cut inside the top row", cut(good, 101 - 11)},
        {"cut one byte short", cut(good, 101)},
        {"cut inside the colour table", cut(indexed, 58)},
        {"cut inside the masks", cut(with_u32(with_u16(good, bits, 32), compression, 3), 60)},
        {"cut inside the core header", cut(core, 20)},
        {"signature BA", with_u16(good, signature, 0x4142)},
        {"header size 0", with_u32(good, header_size, 0)},
        {"header size 41", with_u32(good, header_size, 41)},
        {"header size 64 (OS/2)", with_u32(good, header_size, 64)},
        {"header size beyond the file", with_u32(good, header_size, 124)},
        {"header size 0xFFFFFFFF", with_u32(good, header_size, 0xFFFFFFFFu)},
        {"pixel offset beyond the end", with_u32(good, pixel_offset, 0xFFFFFFF0u)},
        {"pixel offset at the end", with_u32(good, pixel_offset, 102)},
        {"pixel offset pushing the rows past the end", with_u32(good, pixel_offset, 55)},
        {"pixel offset 0", with_u32(good, pixel_offset, 0)},
        {"pixel offset inside the headers", with_u32(good, pixel_offset, 40)},
        {"width 0", with_u32(good, width, 0)},
        {"width -1", with_u32(good, width, 0xFFFFFFFFu)},
        {"width -2^31", with_u32(good, width, int_min)},
        {"width 2^31 - 1", with_u32(good, width, 0x7FFFFFFFu)},
        {"width 5", with_u32(good, width, 5)},
        {"height 0", with_u32(good, height, 0)},
        {"height -2^31", with_u32(good, height, int_min)},
        {"height 2^31 - 1", with_u32(good, height, 0x7FFFFFFFu)},
        {"height -(2^31 - 1)", with_u32(good, height, 0x80000001u)},
        {"height 5", with_u32(good, height, 5)},
        {"core width 0", with_u16(core, core_width, 0)},
        {"core width 65535", with_u16(core, core_width, 0xFFFF)},
        {"core 16 bits", with_u16(core, core_bits, 16)},
        {"core 32 bits", with_u16(core, core_bits, 32)},
        {"0 bits", with_u16(good, bits, 0)},
        {"2 bits", with_u16(good, bits, 2)},
        {"7 bits", with_u16(good, bits, 7)},
        {"48 bits", with_u16(good, bits, 48)},
        {"64 bits", with_u16(good, bits, 64)},
        {"RLE8", with_u32(indexed, compression, 1)},
        {"RLE4", with_u32(with_u16(indexed, bits, 4), compression, 2)},
        {"JPEG", with_u32(good, compression, 4)},
        {"PNG", with_u32(good, compression, 5)},
        {"bit fields with 24 bits", with_u32(good, compression, 3)},
        {"bit fields with 8 bits", with_u32(indexed, compression, 3)},
        {"compression 0xFFFFFFFF", with_u32(good, compression, 0xFFFFFFFFu)},
        // Four masks follow the 40-byte header; rows at 66 would overlap the fourth.
        {"rows inside the alpha masks", with_u32(alpha_masked(), pixel_offset, 66)},
    };
}

TEST_F(BmpTest, RefusedFilesLeaveTheImageUntouched) {
    for (const Hostile& hostile : hostile_files()) {
        SCOPED_TRACE(hostile.name);
        DecodedPicture picture;
        picture.width = 7;
        EXPECT_FALSE(decode_bmp(hostile.file.data(), hostile.file.size(), 160, 120, picture));
        EXPECT_EQ(picture.width, 7);

        write_bytes(path("high0.bmp"), hostile.file);
        platform::ImageBuffer image = make_image(160, 120, 0xFF1046A0u);
        EXPECT_FALSE(platform::load_bmp_into_image(path("high0.bmp").c_str(), image));
        EXPECT_TRUE(std::all_of(image->pixels.begin(), image->pixels.end(),
                                [](std::uint16_t p) { return p == 0x1234; }));
    }
}

// Every prefix of a file misses some byte of a row that is needed: the
// top row of a bottom-up picture comes last.
TEST(BmpLoader, RefusesEveryPrefixOfAFile) {
    for (const Bytes& whole : {small_24_bit(), small_8_bit(), small_core()}) {
        DecodedPicture picture;
        ASSERT_TRUE(decode_bmp(whole.data(), whole.size(), 160, 120, picture));
        for (std::size_t length = 0; length < whole.size(); ++length) {
            // A copy of exactly `length` bytes, so that a read beyond it is caught.
            const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_FALSE(decode_bmp(prefix.data(), prefix.size(), 160, 120, picture)) << length;
        }
    }
}

// Forged sizes that still describe rows inside the file are decoded, but
// never beyond the bound the caller gives.
TEST(BmpLoader, KeepsTheResultWithinTheBound) {
    BmpLayout layout;
    layout.bits = 1;
    layout.width = 256;
    layout.height = 64;
    layout.palette = {{0, 0, 0}, {0xFF, 0xFF, 0xFF}};
    layout.codes.assign(64, std::vector<std::uint32_t>(256, 1));
    const Bytes file = make_bmp(layout);
    DecodedPicture picture;
    ASSERT_TRUE(decode_bmp(file.data(), file.size(), 10, 3, picture));
    EXPECT_EQ(picture.width, 10);
    EXPECT_EQ(picture.height, 3);
    EXPECT_EQ(picture.pixels, std::vector<std::uint16_t>(30, 0xFFFF));

    EXPECT_FALSE(decode_bmp(file.data(), file.size(), 0, 3, picture));
    EXPECT_FALSE(decode_bmp(file.data(), file.size(), 10, -1, picture));
}

// The fuzz target's corpus, kept as test cases: seeds of every accepted
// variant and broken ones, and each input that ever crashed the loader
// (named crash_*), which must now be handled within bounds.
TEST(BmpLoader, HandlesTheFuzzCorpus) {
    int accepted = 0;
    int broken = 0;
    for (const auto& entry : std::filesystem::directory_iterator(LOOPCHASE_BMP_CORPUS)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const Bytes file = read_bytes(entry.path());
        DecodedPicture picture;
        const bool decoded = decode_bmp(file.data(), file.size(), 160, 120, picture);
        if (decoded) {
            EXPECT_TRUE(picture.width >= 1 && picture.width <= 160);
            EXPECT_TRUE(picture.height >= 1 && picture.height <= 120);
            EXPECT_EQ(picture.pixels.size(),
                      static_cast<std::size_t>(picture.width) * picture.height);
        }
        if (name.rfind("broken_", 0) == 0) {
            EXPECT_FALSE(decoded);
            ++broken;
        } else if (name.rfind("crash_", 0) != 0) {
            EXPECT_TRUE(decoded);
            ++accepted;
        }
    }
    EXPECT_GE(accepted, 20);
    EXPECT_GE(broken, 5);
}

}  // namespace
}  // namespace bmp_test
