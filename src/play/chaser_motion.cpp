#include "play/chaser_motion.h"

#include <array>
#include <cmath>

#include "exact/exact_math.h"
#include "model/numbers.h"
#include "platform/platform.h"

namespace {

constexpr float swing_scale = 0.006770939100533724f;  // the float32 nearest to 1/147.69
constexpr float pull_scale = 0.0020833334419876337f;  // the float32 nearest to 1/480
constexpr float pull_reach = 240.0f;
constexpr double lead_factor = 0.5;

void step_swing(Chaser& chaser) {
    chaser.sway = stored_float(static_cast<double>(chaser.sway_dir) + chaser.sway);
    if (!(chaser.sway > chaser.sway_min && chaser.sway < chaser.sway_max)) {
        chaser.sway_dir = static_cast<std::int8_t>(chaser.sway_dir * -1);
    }
}

// The aim on one axis: the gap to the marker plus a random part, up to one
// half, of the marker's last move.
float aim_on_axis(float marker, float marker_last, float chaser, float jitter_seed) {
    const float gap = stored_float(static_cast<double>(marker) - chaser);
    const float marker_move = stored_float(static_cast<double>(marker) - marker_last);
    const double r = platform::random_number(jitter_seed);
    return stored_float(gap + r * marker_move * lead_factor);
}

// The pull toward the marker on one axis, strongest when level with it.
float pulled_step(float marker, float chaser, float heading_component, float swing_step) {
    const double gap = std::fabs(static_cast<double>(marker) - chaser);
    const double base = (static_cast<double>(pull_reach) - gap) * pull_scale;
    return stored_float(squared(base) * heading_component + swing_step);
}

// A step that would carry the chaser past the marker's coordinate becomes
// the gap.
float without_overshoot(float step, float marker, float chaser) {
    if (std::fabs(static_cast<double>(step)) > std::fabs(static_cast<double>(chaser) - marker)) {
        return stored_float(static_cast<double>(marker) - chaser);
    }
    return step;
}

// Where a chaser aims: at the marker, led by a random part of its last move.
struct Aim {
    float x = 0.0f;
    float y = 0.0f;
};

Aim swung_aim(const Player& player, Chaser& chaser) {
    step_swing(chaser);
    const float aim_x = aim_on_axis(player.x, player.last_x, chaser.x, chaser.jitter_seed);
    const float aim_y = aim_on_axis(player.y, player.last_y, chaser.y, chaser.jitter_seed);
    return {aim_x, aim_y};
}

void step_toward(const Player& player, Chaser& chaser, float heading) {
    const exact::SinCos heading_components = exact::sin_cos(static_cast<double>(heading));
    const double cos_heading = heading_components.cos;
    const double sin_heading = heading_components.sin;

    chaser.sway_offset = stored_float(static_cast<double>(swing_scale) * chaser.sway);
    float step_x = stored_float(cos_heading * chaser.sway_offset);
    float step_y = stored_float(sin_heading * chaser.sway_offset);
    step_x = pulled_step(player.x, chaser.x, stored_float(cos_heading), step_x);
    step_y = pulled_step(player.y, chaser.y, stored_float(sin_heading), step_y);
    step_x = without_overshoot(step_x, player.x, chaser.x);
    step_y = without_overshoot(step_y, player.y, chaser.y);

    chaser.last_x = chaser.x;
    chaser.last_y = chaser.y;
    chaser.x = stored_float(static_cast<double>(chaser.speed) * step_x + chaser.x);
    chaser.y = stored_float(static_cast<double>(chaser.speed) * step_y + chaser.y);
}

// The push on one axis against the marker's change of velocity over its last
// two frames: (a - b) / (|a| + |b|) of the distance. A marker that did not
// move on the axis in either frame gives 0/0, which leaves the chaser alone.
float scattered(float chaser, float prior, float last, float now, float distance) {
    const float a = stored_float(static_cast<double>(prior) - last);
    const float b = stored_float(static_cast<double>(last) - now);
    const float push = stored_float((static_cast<double>(a) - b) /
                                    (std::fabs(static_cast<double>(a)) + std::fabs(static_cast<double>(b))) *
                                    distance);
    if (std::fabs(push) > 0.0f) {  // false for 0 and for the NaN of 0/0
        return stored_float(static_cast<double>(chaser) - push);
    }
    return chaser;
}

}  // namespace

void move_chasers(const Player& player, ChaserArray& chasers, const RunState& run) {
    // In three passes over the swarm, each chaser's steps independent of the
    // next one's, so that the processor overlaps the chasers' long chains of
    // arithmetic. The draws stay in the chasers' order.
    const std::int32_t count = active_chaser_count(run);
    std::array<Aim, max_chasers + 1> aims;
    std::array<float, max_chasers + 1> headings;
    for (std::int32_t i = 1; i <= count; ++i) {
        aims[static_cast<std::size_t>(i)] = swung_aim(player, chasers[static_cast<std::size_t>(i)]);
    }
    for (std::int32_t i = 1; i <= count; ++i) {
        const Aim& aim = aims[static_cast<std::size_t>(i)];
        headings[static_cast<std::size_t>(i)] =
            stored_float(exact::atan2(static_cast<double>(aim.y), static_cast<double>(aim.x)));
    }
    for (std::int32_t i = 1; i <= count; ++i) {
        step_toward(player, chasers[static_cast<std::size_t>(i)], headings[static_cast<std::size_t>(i)]);
    }
}

void scatter_chasers(const Player& player, ChaserArray& chasers, const RunState& run) {
    const std::int32_t count = active_chaser_count(run);
    for (std::int32_t i = 1; i <= count; ++i) {
        Chaser& chaser = chasers[static_cast<std::size_t>(i)];
        const float distance = stored_float(std::sqrt(squared(static_cast<double>(chaser.x) - player.x) +
                                                      squared(static_cast<double>(chaser.y) - player.y)));
        chaser.x = scattered(chaser.x, player.prior_x, player.last_x, player.x, distance);
        chaser.y = scattered(chaser.y, player.prior_y, player.last_y, player.y, distance);
    }
}
