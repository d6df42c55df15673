// The platform's own state shared by its drawing code and its back ends: the
// 16-bit frame buffer with its record of changed rows (and of the columns
// changed in each), the text state, and the off-screen images.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <optional>
#include <vector>

#include "platform/platform.h"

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

struct Screen {
    bool open = false;
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> pixels;  // row-major, width * height
    // Rows changed since the back end last presented them, and per row the
    // columns from its first changed pixel to its last one, so that a back
    // end need look at no others. A pixel outside the range is as presented.
    std::vector<std::uint8_t> row_changed;
    std::vector<ColumnRange> changed_columns;
    bool any_row_changed = false;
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

// Columns [from, to) of row y, both on the screen and from < to, changed.
inline void mark_columns_changed(Screen& s, int y, int from, int to) {
    const auto row = static_cast<std::size_t>(y);
    ColumnRange& columns = s.changed_columns[row];
    columns.from = std::min(columns.from, from);
    columns.to = std::max(columns.to, to);
    s.row_changed[row] = 1;
    s.any_row_changed = true;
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

inline void mark_all_rows_changed(Screen& s) {
    std::fill(s.row_changed.begin(), s.row_changed.end(), std::uint8_t{1});
    std::fill(s.changed_columns.begin(), s.changed_columns.end(), ColumnRange{0, s.width});
    s.any_row_changed = true;
}

// As just presented: no row changed. The ranges are left empty the way a
// first change narrows at once (from the width down, from 0 up).
inline void mark_no_row_changed(Screen& s) {
    std::fill(s.row_changed.begin(), s.row_changed.end(), std::uint8_t{0});
    std::fill(s.changed_columns.begin(), s.changed_columns.end(), ColumnRange{s.width, 0});
    s.any_row_changed = false;
}

}  // namespace detail
}  // namespace platform
