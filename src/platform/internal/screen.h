// The platform's own state shared by its drawing code and its back ends: the
// 16-bit frame buffer with its record of changed rows (and of the blocks of
// columns changed in each), the text state, and the off-screen images.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "platform/internal/large_pages.h"

namespace platform {

struct Image {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 16;
    std::vector<std::uint16_t> pixels;  // row-major, width * height
};

namespace detail {

// Columns [from, to) of a row; none when from >= to.
struct ColumnRange {
    int from = 0;
    int to = 0;
};

// The frame buffer's columns fall in at most 64 blocks of 2^block_shift
// columns, at least 16 (a block of the window's 32-bit picture is then a
// cache line).
constexpr int changed_blocks_a_row = 64;
constexpr int narrowest_block_shift = 4;
constexpr int band_shift = 3;

struct Screen {
    bool open = false;
    int width = 0;
    int height = 0;
    PictureMemory pixels;  // row-major, width * height
    // What changed since the back end last presented: per row a mask of
    // its blocks of columns with a changed pixel in them (bit b: columns
    // b * 2^block_shift up to the next block), and a mask of the rows with
    // any, 64 rows a word (bit y % 64 of word y / 64), so that a back end
    // need look at no others. A pixel outside the blocks is as presented.
    int block_shift = narrowest_block_shift;
    std::vector<std::uint64_t> changed_blocks;
    std::vector<std::uint64_t> changed_rows;
    bool any_row_changed = false;
    // Bands of 2^band_shift rows, a row of text cells each: bit b of word
    // b / 64 says that no pixel of band b changed since the last text
    // printed into it, which so shows as it was printed.
    std::vector<std::uint64_t> bands_as_printed;
    std::uint32_t foreground = 0xFFFFFFFFu;
    std::uint32_t background = 0xFF000000u;
    int text_row = 1;
    int text_column = 1;
};

Screen& screen();

constexpr std::uint16_t to_565(std::uint32_t colour) {
    return static_cast<std::uint16_t>(((colour >> 8) & 0xF800u) | ((colour >> 5) & 0x07E0u) |
                                      ((colour >> 3) & 0x001Fu));
}

// Widened channels of a 5-6-5 value as 0x00RRGGBB, the Read pixel rule.
constexpr std::uint32_t widen_565(std::uint16_t pixel) {
    const std::uint32_t r = (pixel >> 11) & 0x1Fu;
    const std::uint32_t g = (pixel >> 5) & 0x3Fu;
    const std::uint32_t b = pixel & 0x1Fu;
    return ((r * 8 + r / 4) << 16) | ((g * 4 + g / 16) << 8) | (b * 8 + b / 4);
}

// The nearest pixel of a float32 position, halves away from zero; nothing for
// NaN or a position far outside any screen (a float32 rounds to within
// +-1e9 exactly when it lies within, since every float32 beyond 2^23 is
// whole). In double precision a float32 below 1e9 in size plus a half is
// exact, or (below 2^-29 in size) rounds to a value between the same two
// whole numbers, so the sum truncated toward zero is the rounded position.
inline std::optional<int> nearest_pixel(float position) {
    if (!(position > -1.0e9f && position < 1.0e9f)) {
        return std::nullopt;
    }
    const double value = position;
    return static_cast<int>(value + std::copysign(0.5, value));
}

// The pixel a float32 position lands on along an axis of `size` pixels (at
// most 2^23), or -1 when it lands outside: the same rounding, for the
// positions that land on 0 to size - 1, which lie above -0.5 and below
// size - 0.5; then the sum with a half is positive and its truncation
// rounds halves up.
inline int pixel_on_axis(float position, int size) {
    if (!(position > -0.5f && position < static_cast<float>(size) - 0.5f)) {
        return -1;
    }
    return static_cast<int>(static_cast<double>(position) + 0.5);
}

// The blocks of 2^block_shift columns that a row of `width` pixels needs
// no more than 64 of.
constexpr int block_shift_for(int width) {
    int shift = narrowest_block_shift;
    while ((static_cast<long long>(width) + (1LL << shift) - 1) >> shift > changed_blocks_a_row) {
        ++shift;
    }
    return shift;
}

// Sizes the record of changes for the screen's size; everything changed.
void size_changes(Screen& s);

// Blocks first to last, both of 0 to 63, as a mask.
constexpr std::uint64_t block_mask(int first, int last) {
    return (~std::uint64_t{0} >> (63 - last)) & (~std::uint64_t{0} << first);
}

inline bool row_changed(const Screen& s, int y) {
    const auto row = static_cast<std::size_t>(y);
    return ((s.changed_rows[row / 64] >> (row % 64)) & 1u) != 0;
}

// The columns from a row's first changed block to its last, clipped to the
// screen; none when it has none.
inline ColumnRange changed_column_range(const Screen& s, int y) {
    const std::uint64_t blocks = s.changed_blocks[static_cast<std::size_t>(y)];
    if (blocks == 0) {
        return {0, 0};
    }
    const int first = std::countr_zero(blocks);
    const int last = 63 - std::countl_zero(blocks);
    return {first << s.block_shift, std::min(s.width, (last + 1) << s.block_shift)};
}

// Columns [from, to) of row y, both on the screen and from < to, changed.
inline void mark_columns_changed(Screen& s, int y, int from, int to) {
    const auto row = static_cast<std::size_t>(y);
    s.changed_blocks[row] |= block_mask(from >> s.block_shift, (to - 1) >> s.block_shift);
    s.changed_rows[row / 64] |= std::uint64_t{1} << (row % 64);
    s.any_row_changed = true;
    const std::size_t band = row >> band_shift;
    s.bands_as_printed[band / 64] &= ~(std::uint64_t{1} << (band % 64));
}

// Writes one screen pixel known to be on the screen; its row counts as
// changed only when the pixel does.
inline void write_pixel(Screen& s, int x, int y, std::uint16_t pixel) {
    std::uint16_t& at = s.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width) +
                                 static_cast<std::size_t>(x)];
    if (at != pixel) {
        at = pixel;
        mark_columns_changed(s, y, x, x + 1);
    }
}

void mark_all_rows_changed(Screen& s);

// As just presented: no row changed.
void mark_no_row_changed(Screen& s);

}  // namespace detail
}  // namespace platform
