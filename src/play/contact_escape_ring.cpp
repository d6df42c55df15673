/*
 * Judges the marker's position in a frame. test_contact and test_escape only read state and answer
 * with a flag, leaving the consequences to the caller. update_ring changes state: it places and
 * draws a ring when there is none, then tests the marker against it, and a collected ring raises
 * the carried score and, outside survival mode, the swarm.
 */
#include "play/contact_escape_ring.h"

#include <cmath>

#include "exact/exact_math.h"
#include "model/numbers.h"
#include "platform/platform.h"

namespace {

constexpr float contact_box = 2.0f;
constexpr float contact_base = 1.0f;
constexpr double full_turn = 6.283185307;
constexpr double ring_spread = 240.0;
constexpr double ring_shift = -24.0;
constexpr std::uint32_t ring_colour = 0xFFE1E196u;
constexpr std::uint32_t erase_colour = 0xFF000000u;
constexpr float next_number = 1.0f;  // a Random argument that asks for a fresh number

double distance(double dx, double dy) { return std::sqrt(squared(dx) + squared(dy)); }

void draw_ring(const RunState& run, std::uint32_t colour) {
    platform::draw_circle(static_cast<float>(run.ring_x), static_cast<float>(run.ring_y),
                          static_cast<float>(run.ring_radius), colour, 0.0f, 0.0f, full_circle_end, 0,
                          0);
}

// Draws ring places until one lies farther than the ring radius from the
// marker.
void place_ring(const Player& player, RunState& run, const ScreenInfo& screen) {
    double gap = 0.0;
    do {
        const float angle = stored_float(platform::random_number(next_number) * full_turn);
        // A draw of 0.5 gives 0.5 * 240 - 24 = 96 pixels from the centre. A draw under 0.1 gives a
        // negative distance, which puts the ring on the opposite side of the centre.
        const float dist = stored_float(platform::random_number(next_number) * ring_spread + ring_shift);
        const exact::SinCos place = exact::sin_cos(static_cast<double>(angle));
        run.ring_x = stored_int(screen.centre_x - place.sin * dist);
        run.ring_y = stored_int(screen.centre_y - place.cos * dist);
        gap = distance(static_cast<double>(run.ring_x) - player.x, static_cast<double>(run.ring_y) - player.y);
    } while (!(gap > run.ring_radius));
    run.ring_state = ring_present;
    draw_ring(run, ring_colour);
}

void collect_ring(Player& player, RunState& run, const GameSettings& settings) {
    // In escape mode the ring stays collected, so no other appears until play_run resets the
    // state; in the other modes ring_none makes the next update_ring call place a new one.
    run.ring_state = settings.mode == mode_escape ? ring_collected_escape : ring_none;
    draw_ring(run, erase_colour);
    ++player.carried;
    // Survival mode is left out because grow_survival_swarm adds its chasers by time.
    if (settings.mode != mode_survival && run.chaser_count < max_chasers) {
        ++run.chaser_count;
    }
}

}  // namespace

std::int8_t test_contact(float x, float y, const ChaserArray& chasers, const RunState& run,
                         const GameSettings& settings) {
    // The highest active chaser is left out and so never captures; draw_chasers marks that one in
    // its own colour.
    const std::int32_t last_capturer = active_chaser_count(run) - 1;
    const double contact_distance = static_cast<double>(contact_base) + settings.contact_margin;
    for (std::int32_t i = 1; i <= last_capturer; ++i) {
        const Chaser& chaser = chasers[static_cast<std::size_t>(i)];
        const double dy = static_cast<double>(y) - chaser.y;
        // A chaser 2 pixels or more away on either axis is passed over before the square root,
        // whatever the margin.
        if (!(std::fabs(dy) < contact_box)) {
            continue;
        }
        const double dx = static_cast<double>(x) - chaser.x;
        if (!(std::fabs(dx) < contact_box)) {
            continue;
        }
        if (std::sqrt(squared(dy) + squared(dx)) < contact_distance) {
            return flag_true;
        }
    }
    return flag_false;
}

std::int8_t test_escape(float x, float y, std::int32_t centre_x, std::int32_t centre_y) {
    const double d = distance(static_cast<double>(x) - centre_x, static_cast<double>(y) - centre_y);
    return d > arena_radius ? flag_true : flag_false;
}

void update_ring(Player& player, RunState& run, const ScreenInfo& screen, const GameSettings& settings) {
    if (run.ring_state == ring_none) {
        place_ring(player, run, screen);
    }
    const double gap = distance(static_cast<double>(player.x) - run.ring_x,
                                static_cast<double>(player.y) - run.ring_y);
    if (gap < run.ring_radius + 1 && run.ring_state == ring_present) {
        collect_ring(player, run, settings);
    }
}
