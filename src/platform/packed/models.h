// The models and the running state that the packed recording's writer and
// reader keep alike, entry by entry, so that both code each entry the same.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <array>
#include <cstdint>

#include "platform/internal/packed.h"
#include "platform/internal/range_coder.h"

namespace platform::packed {

// The kinds of entry in a block, as coded.
enum EntryKind : unsigned {
    kind_move = 0,      // mouse, the buttons as before
    kind_buttons = 1,   // mouse, other buttons
    kind_away = 2,
    kind_press = 3,
    kind_release = 4,
    kind_close = 5,
    kind_shot = 6,
    kind_check = 7,
    kind_end = 8,
    kind_block_end = 9,
    kind_stream_end = 10,
    kind_count = 11,
};

inline constexpr std::int64_t time_step_ns = 10'000;  // a mouse reading's cost on the virtual clock
inline constexpr std::int64_t check_period = 250;     // frames of play between two checks
inline constexpr int check_digest_bits = 16;
inline constexpr int end_digest_bits = 64;

// Entries coded by their time's group: the pointer, keys and the rest.
constexpr unsigned time_group(unsigned kind) { return kind <= kind_away ? 0 : kind <= kind_close ? 1 : 2; }

struct Models {
    std::array<SymbolModel<4>, 16> kind;
    std::array<std::array<BitModel, 2>, kind_count> same_time;
    std::array<NumberModel, 3> steps;
    BitModel exact = even_bit;
    NumberModel nanoseconds;
    NumberModel move_x;
    NumberModel move_y;
    std::array<SymbolModel<3>, 8> buttons;
    SymbolModel<7> press_key;
    SymbolModel<7> release_key;
    NumberModel name_length;
    SymbolModel<8> name_byte;
    NumberModel check_frames;
    NumberModel end_frames;

    // What the next entry is coded against.
    unsigned last_kind = kind_block_end;
    unsigned last_same = 0;
    std::int64_t time_ns = 0;
    std::int64_t last_step_ns = 0;
    int x = 0;
    int y = 0;
    int move_x_last = 0;
    int move_y_last = 0;
    int mouse_buttons = 0;
    std::int64_t last_frame = 0;

    Models() {
        for (auto& same : same_time) {
            same.fill(even_bit);
        }
    }
};

}  // namespace platform::packed
