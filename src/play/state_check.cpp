/*
 * Folds the game's records into one 64-bit number and hands it to the platform together with the
 * count of frames played. The helpers pass the fields of each record one by one through a single
 * Digest, so the result depends on both the values and the order in which they are added. The
 * frame count is shared by the functions at the end and has to be set to 0 before a game's first
 * frame.
 */
#include "play/state_check.h"

#include <cstring>

#include "platform/platform.h"

namespace {

std::int64_t frame_count = 0;

class Digest {
public:
    void add(std::uint64_t value, int bytes) {
        // Goes from the low byte up by shifting, so the result does not depend on the machine's
        // byte order.
        for (int i = 0; i < bytes; ++i) {
            hash_ = (hash_ ^ (value >> (8 * i) & 0xFFu)) * prime;
        }
    }
    void add(std::int32_t value) { add(static_cast<std::uint32_t>(value), 4); }
    void add(std::uint32_t value) { add(std::uint64_t{value}, 4); }
    void add(std::int8_t value) { add(static_cast<std::uint8_t>(value), 1); }
    void add(std::uint8_t value) { add(std::uint64_t{value}, 1); }
    // Hashing the bits makes the smallest rounding difference count; even 0.0 and -0.0 give
    // different digests.
    void add(float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        add(bits);
    }
    std::uint64_t value() const { return hash_; }

private:
    static constexpr std::uint64_t prime = 0x100000001B3ull;
    std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

void add_player(Digest& d, const Player& p) {
    for (const float value : {p.x, p.y, p.last_x, p.last_y, p.prior_x, p.prior_y}) {
        d.add(value);
    }
    for (const std::int32_t value : {p.banked, p.carried, p.streak_best}) {
        d.add(value);
    }
    d.add(p.scatter_flag);
    d.add(p.contact_flag);
    for (const std::int32_t value : {p.mouse_x, p.mouse_y, p.buttons}) {
        d.add(value);
    }
    d.add(p.button_timer);
}

void add_chaser(Digest& d, const Chaser& c) {
    for (const float value : {c.sway, c.sway_min, c.sway_max, c.sway_offset, c.jitter_seed, c.speed}) {
        d.add(value);
    }
    d.add(c.sway_dir);
    for (const float value : {c.x, c.y, c.last_x, c.last_y}) {
        d.add(value);
    }
    d.add(c.colour);
}

void add_run(Digest& d, const RunState& run) {
    d.add(run.chaser_count);
    for (const std::int8_t value : {run.end_code, run.ring_state, run.quit_flag}) {
        d.add(value);
    }
    d.add(run.survival_ticks);
    for (const std::int32_t value : {run.ring_x, run.ring_y, run.ring_radius}) {
        d.add(value);
    }
}

}  // namespace

std::uint64_t state_digest(const StateView& state) {
    Digest d;
    add_player(d, state.player);
    // Slot 0 of the array is left out; the chasers counted here start at 1.
    for (std::int32_t i = 1; i <= active_chaser_count(state.run); ++i) {
        add_chaser(d, state.chasers[static_cast<std::size_t>(i)]);
    }
    add_run(d, state.run);
    for (const std::int32_t best : state.records.best) {
        d.add(best);
    }
    // The mode table and contact_margin are not folded in; start-up fills both from constants.
    d.add(state.settings.mode);
    d.add(state.settings.cursor_on);
    return d.value();
}

void start_game_checks() { frame_count = 0; }

void check_frame(const StateView& state) {
    ++frame_count;
    // The count is raised first, so the first check falls on frame 250 and the next on 500.
    if (frame_count % frames_between_checks == 0) {
        platform::check_state(frame_count, state_digest(state));
    }
}

void check_game_end(const StateView& state) { platform::check_end(frame_count, state_digest(state)); }

std::int64_t frames_of_play() { return frame_count; }
