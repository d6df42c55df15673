// The models and the running state that the packed recording's writer and
// reader keep alike, entry by entry, so that both code each entry the same.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <algorithm>
#include <array>
#include <bit>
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

// From the second version on, a time that is no whole number of frames of
// a pace but longer than the shortest is coded as frames of the pace that
// leaves the least over, and what is left over (a fixed wait before the
// frames began, as when a run starts, comes back the same every time).
inline constexpr unsigned with_rest = plain_steps + 1;  // with_rest + pace

constexpr unsigned pace_with_least_rest(std::int64_t steps) {
    unsigned best = 0;
    for (unsigned i = 1; i < paces.size(); ++i) {
        if (steps % paces[i] < steps % paces[best]) {
            best = i;
        }
    }
    return best;
}

// The time's form of the second version: a pace (whole frames), plain
// steps, or a pace with a rest.
constexpr unsigned time_form(std::int64_t steps) {
    const unsigned pace = pace_of(steps);
    if (pace != plain_steps || steps < *std::min_element(paces.begin(), paces.end())) {
        return pace;
    }
    return with_rest + pace_with_least_rest(steps);
}

// A pointer move soon after the last one (within ten frames of a run) is
// coded as its change from that move, a later one as it is.
inline constexpr std::int64_t following_move_ns = 10 * paces[0] * time_step_ns;

// From the second version on, a number is coded with the models of the size
// of the one before it of its kind (a few frames after a few, a small change
// after a small one): four classes of its bit count, 0..1, 2..3, 4..5, 6 and
// more.
inline constexpr unsigned size_classes = 4;
constexpr unsigned size_class(std::uint64_t value) {
    return std::min(static_cast<unsigned>(std::bit_width(value)), 7u) / 2;
}

// One axis of the pointer's moves. A move soon after the last is coded as
// its change from a guess: the first version's, the last move again; from
// the second on, the last move with the change between the two before it
// once more (a hand's movement is smooth) while that guess has come closer
// of late than the first one: the pixels it came closer by at each move,
// with a quarter of the sum before taken off each time, so that the
// rounding of an even sweep does not flip it from move to move.
struct Axis {
    int last = 0;
    int before = 0;
    int bends = 0;  // how much closer the second guess came of late (below 0: further)
    unsigned size = 0;   // the size class of the number coded last on the axis
};

inline int guess(const Axis& axis, bool following, bool after_following, bool second) {
    if (!following) {
        return 0;
    }
    return second && after_following && axis.bends > 0 ? 2 * axis.last - axis.before : axis.last;
}

inline void learn(Axis& axis, int move, bool following, bool after_following, std::uint64_t coded) {
    if (following && after_following) {
        const int bent = 2 * axis.last - axis.before;
        const int closer = (move > axis.last ? move - axis.last : axis.last - move) - (move > bent ? move - bent : bent - move);
        axis.bends = axis.bends - axis.bends / 4 + closer;
    }
    axis.before = axis.last;
    axis.last = move;
    axis.size = size_class(coded);
}

// A recorder ends a block at its first wait a second after the block's
// first entry: from the second version on, a block's end is coded as the
// time from then, when it is after it.
inline constexpr std::int64_t block_second_ns = 1'000'000'000;

// A check of the second version 250 frames of a run after the one before it
// is coded as one bit.
inline constexpr std::int64_t check_on_time_ns = check_period * paces[0] * time_step_ns;

struct Models {
    explicit Models(std::uint8_t of_version) : version(of_version) {}

    std::uint8_t version;  // of the format
    std::array<SymbolModel<4>, 16> kind;
    std::array<std::array<BitModel, 2>, kind_count> same_time{};
    std::array<SymbolModel<2>, 3> pace;       // the first version's time forms
    std::array<SymbolModel<3>, 3> time_form;  // the second's
    std::array<std::array<std::array<NumberModel, size_classes>, plain_steps + 1>, 3> steps;
    std::array<NumberModel, paces.size()> rest;
    BitModel exact = even_bit;
    NumberModel nanoseconds;
    std::array<NumberModel, size_classes> move_x;
    std::array<NumberModel, size_classes> move_y;
    NumberModel jump_x;
    NumberModel jump_y;
    std::array<SymbolModel<3>, 8> buttons;
    SymbolModel<7> press_key;
    SymbolModel<7> release_key;
    NumberModel name_length;
    SymbolModel<8> name_byte;
    NumberModel check_frames;
    NumberModel end_frames;
    BitModel check_on_time = even_bit;
    BitModel block_after_second = even_bit;
    NumberModel block_end_steps;

    // What the next entry is coded against.
    unsigned last_kind = kind_block_end;
    unsigned last_same = 0;
    std::int64_t time_ns = 0;
    std::int64_t last_step_ns = 0;
    int x = 0;
    int y = 0;
    std::int64_t last_mouse_ns = -following_move_ns - 1;
    Axis x_axis;
    Axis y_axis;
    bool last_following = false;  // the last move followed the one before it
    int mouse_buttons = 0;
    std::int64_t last_frame = 0;
    std::array<unsigned, 3> steps_class{};  // of each time group's last count
    std::int64_t last_check_ns = -1;        // none yet
    std::int64_t block_first_ns = -1;       // the block's first entry's time; none yet

    bool second() const { return version >= 2; }
    NumberModel& move_model(std::array<NumberModel, size_classes>& models, const Axis& axis) {
        return models[second() ? axis.size : 0];
    }
    NumberModel& steps_model(unsigned group, unsigned form) {
        return steps[group][form][second() ? steps_class[group] : 0];
    }
    // Whether the block's end may be coded from its second, and from when.
    bool block_end_may_follow_second(std::int64_t& from_ns) const {
        from_ns = std::max(block_first_ns + block_second_ns, time_ns);
        return second() && block_first_ns >= 0;
    }
    // Whether a check at time_ns now may be coded as on time, and that time.
    bool check_may_be_on_time(std::int64_t& on_time_ns) const {
        on_time_ns = last_check_ns + check_on_time_ns;
        return second() && last_check_ns >= 0 && on_time_ns >= time_ns;
    }
};

}  // namespace platform::packed
