// Hand-made BMP files and scratch directories for the picture tests. The
// files are laid out here byte by byte from the BMP format, independently of
// the game's own writer.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/internal/headless.h"
#include "platform/platform.h"
#include "platform/internal/screen.h"

namespace bmp_test {

using Bytes = std::vector<std::uint8_t>;

// These three append values with the low byte first, as BMP stores them, each built on the smaller
// one: put_u32 of 0x12345678 appends 78 56 34 12.
inline void put_u8(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFFu));
}
inline void put_u16(Bytes& out, std::uint32_t value) {
    put_u8(out, value);
    put_u8(out, value >> 8);
}
inline void put_u32(Bytes& out, std::uint32_t value) {
    put_u16(out, value & 0xFFFFu);
    put_u16(out, value >> 16);
}
// Overwrites two bytes in place, where the put functions append. The caller must keep `at + 1`
// inside the buffer, as the index is not checked; set_u32 needs `at + 3`.
inline void set_u16(Bytes& out, std::size_t at, std::uint32_t value) {
    out[at] = static_cast<std::uint8_t>(value & 0xFFu);
    out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFFu);
}
inline void set_u32(Bytes& out, std::size_t at, std::uint32_t value) {
    set_u16(out, at, value & 0xFFFFu);
    set_u16(out, at + 2, value >> 16);
}

struct PaletteEntry {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

// Everything a hand-made file holds. `codes` are the pixel codes (colour table
// indices or packed values), the picture's top row first; they are stored
// bottom-up unless `top_down`.
struct BmpLayout {
    // 12 selects the short header with 16-bit sizes; any other value gets the long form, filled up
    // with zeros to this size.
    std::uint32_t header_size = 40;
    int width = 0;
    int height = 0;  // the picture's height; stored negated when top_down
    bool top_down = false;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    std::vector<std::uint32_t> masks;  // after a 40-byte header, or in a longer one
    std::vector<PaletteEntry> palette;
    // Written as it stands and not derived from `palette`, so a test can make the two disagree.
    std::uint32_t colours_used = 0;
    std::vector<std::vector<std::uint32_t>> codes;
    std::uint8_t padding = 0xA5;  // filler of the row ends, which a reader must skip
};

// Appends one row. Codes below 8 bits are packed with the leftmost pixel in the highest bits: the
// 4-bit codes 1, 2, 3 become 0x12 0x30, followed by two filler bytes.
inline void put_row(Bytes& out, const std::vector<std::uint32_t>& codes, unsigned bits,
                    std::uint8_t padding) {
    const std::size_t start = out.size();
    if (bits < 8) {
        std::uint32_t byte = 0;
        unsigned used = 0;
        for (const std::uint32_t code : codes) {
            // For 4-bit codes the shift is 4 and then 0. This needs a `bits` that divides 8 and
            // codes that fit into it, or neighbouring pixels would run into each other.
            byte |= code << (8 - bits - used);
            used += bits;
            if (used == 8) {
                put_u8(out, byte);
                byte = 0;
                used = 0;
            }
        }
        // A row whose pixels do not fill the last byte still has to write it; its unused low bits
        // stay zero.
        if (used != 0) {
            put_u8(out, byte);
        }
    } else {
        // Whole bytes go out lowest first, so the 24-bit code 0xFF0000 is stored as 00 00 FF:
        // blue, green, red.
        for (const std::uint32_t code : codes) {
            for (unsigned shift = 0; shift < bits; shift += 8) {
                put_u8(out, code >> shift);
            }
        }
    }
    // Rows end on a multiple of four bytes, counted from the row's own start: one 24-bit pixel
    // takes 3 bytes and 1 of filler.
    while ((out.size() - start) % 4 != 0) {
        out.push_back(padding);
    }
}

// Builds header and rows apart, because the file header in front of them needs their sizes.
// `codes` must hold at least `height` rows; the length of a row is not compared with `width`.
inline Bytes make_bmp(const BmpLayout& layout) {
    Bytes header;
    if (layout.header_size == 12) {
        put_u32(header, 12);
        put_u16(header, static_cast<std::uint32_t>(layout.width));
        put_u16(header, static_cast<std::uint32_t>(layout.height));
        put_u16(header, 1);
        put_u16(header, layout.bits);
    } else {
        put_u32(header, layout.header_size);
        put_u32(header, static_cast<std::uint32_t>(layout.width));
        // A negative height marks a picture stored from the top down; the cast keeps its two's
        // complement, so -2 is written as 0xFFFFFFFE.
        put_u32(header, static_cast<std::uint32_t>(layout.top_down ? -layout.height : layout.height));
        put_u16(header, 1);
        put_u16(header, layout.bits);
        put_u32(header, layout.compression);
        put_u32(header, 0);  // size of the pixel rows: may be 0 without compression
        put_u32(header, 2834);
        put_u32(header, 2834);
        put_u32(header, layout.colours_used);
        put_u32(header, 0);
        for (const std::uint32_t mask : layout.masks) {
            put_u32(header, mask);
        }
        // With a 56-byte header and three masks, 40 + 12 = 52 bytes are there and four zeros
        // follow. With a 40-byte header nothing is added and the masks lie behind it.
        while (header.size() < layout.header_size) {
            header.push_back(0);
        }
    }
    for (const PaletteEntry& entry : layout.palette) {
        put_u8(header, entry.blue);
        put_u8(header, entry.green);
        put_u8(header, entry.red);
        // Colour table entries take three bytes after the 12-byte header and four after the longer
        // ones.
        if (layout.header_size != 12) {
            put_u8(header, 0);
        }
    }

    Bytes rows;
    for (int i = 0; i < layout.height; ++i) {
        const std::size_t row = layout.top_down ? i : layout.height - 1 - i;
        put_row(rows, layout.codes[row], layout.bits, layout.padding);
    }

    Bytes file;
    put_u8(file, 'B');
    put_u8(file, 'M');
    // 14 is the size of the file header. A single 24-bit pixel under a 40-byte header gives 14 +
    // 40 + 4 = 58 bytes, with the pixels at offset 54. The colour table is already part of
    // `header` here, so it moves that offset too.
    put_u32(file, static_cast<std::uint32_t>(14 + header.size() + rows.size()));
    put_u32(file, 0);
    put_u32(file, static_cast<std::uint32_t>(14 + header.size()));
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), rows.begin(), rows.end());
    return file;
}

// The 5-6-5 value of 8-bit channels by keeping their top bits.
constexpr std::uint16_t top_bits_565(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    // For example 0x10, 0x46, 0xA0 give 2, 17 and 20, which pack to 0x1234.
    return static_cast<std::uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

inline void write_bytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty result, just like an empty file.
inline Bytes read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A screen opened on the headless back end and a scratch directory of the
// test's own, removed afterwards.
class BmpTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::reset();
        ASSERT_TRUE(platform::open_screen(640, 480, 16, 1, false, 0));
        // mkdtemp replaces the X's in the string itself, so it needs a writable copy; `directory_`
        // takes the name only once the directory exists.
        std::string pattern = (std::filesystem::temp_directory_path() / "loopchase-bmp-XXXXXX");
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
    }

    void TearDown() override {
        for (platform::ImageBuffer image : images_) {
            platform::destroy_image(image);
        }
        // A test may have taken away the directory's write permission, and its entries could not
        // be removed then, so the owner's rights come back first. The error codes keep a failed
        // clean-up from throwing.
        std::error_code ignored;
        std::filesystem::permissions(directory_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(directory_, ignored);
    }

    // The fixture keeps the image and destroys it in TearDown; a test must not destroy it itself.
    platform::ImageBuffer make_image(int width, int height, std::uint32_t colour) {
        platform::ImageBuffer image = platform::create_image(width, height, colour);
        images_.push_back(image);
        return image;
    }

    std::filesystem::path path(const std::string& name) const { return directory_ / name; }

    // Sorted because a directory is listed in no particular order. Subdirectories are named but
    // not entered, and a temporary file left behind by a save would show up here.
    std::vector<std::string> names_in_directory() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path directory_;

private:
    std::vector<platform::ImageBuffer> images_;
};

}  // namespace bmp_test
