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

// A time is coded in whole frames of one of the game's paces when it is one
// (a frame of a run, 4.01 ms: a reading and a 4 ms wait; a pass of the title
// page, 20.01 ms; a poll of the results screen, 1.01 ms), else in steps.
inline constexpr std::array<std::int64_t, 3> paces = {401, 2001, 101};
inline constexpr unsigned plain_steps = 3;

constexpr unsigned pace_of(std::int64_t steps) {
    for (unsigned i = 0; i < paces.size(); ++i) {
        if (steps > 0 && steps % paces[i] == 0) {
            return i;
        }
    }
    return plain_steps;
}

// A pointer move soon after the last one (within ten frames of a run) is
// coded as its change from that move, a later one as it is.
inline constexpr std::int64_t following_move_ns = 10 * paces[0] * time_step_ns;

struct Models {
    std::array<SymbolModel<4>, 16> kind;
    std::array<std::array<BitModel, 2>, kind_count> same_time;
    std::array<SymbolModel<2>, 3> pace;
    std::array<std::array<NumberModel, plain_steps + 1>, 3> steps;
    BitModel exact = even_bit;
    NumberModel nanoseconds;
    NumberModel move_x;
    NumberModel move_y;
    NumberModel jump_x;
    NumberModel jump_y;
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
    std::int64_t last_mouse_ns = -following_move_ns - 1;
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
