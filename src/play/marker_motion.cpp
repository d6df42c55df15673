/*
 * Turns one mouse reading a frame into one step of the marker. Without the right button, the
 * pointer's offset from the centre sets the speed on each axis separately; with it, the marker
 * takes a short step of fixed length toward the pointer's direction. A left click only raises
 * scatter_flag, which play_frame acts on and clears.
 */
#include "play/marker_motion.h"

#include <cmath>
#include <cstdint>

#include "exact/exact_math.h"
#include "model/numbers.h"
#include "play/mouse_reading.h"

namespace {

constexpr float offset_cap = 240.0f;
constexpr float band_scale = 0.004166666883975267f;  // the float32 nearest to 1/240
constexpr float band_count = 4.0f;
constexpr float one = 1.0f;
constexpr double half = 0.5;
constexpr double frame_factor = 0.1;

// The stepped speed law of one axis: every full band of 60 pixels adds one
// unit more than the band before it, the band in progress the square root of
// its covered part.
float speed_law_step(std::int64_t offset) {
    float d = static_cast<float>(offset < 0 ? -offset : offset);
    if (d > offset_cap) {
        d = offset_cap;
    }
    const double t = static_cast<double>(band_scale) * static_cast<double>(d) *
                     static_cast<double>(band_count);
    // An offset of 90 gives t = 1.5 and n = 1, so s = 1 + sqrt(0.5), about 1.71, and the marker
    // moves about 0.17 pixels. At 240 t must not fall below 4, or the speed would drop from 10 to
    // about 7; the scale lies just above 1/240.
    const float n = stored_float(std::floor(t));
    float s = stored_float((static_cast<double>(one) + n) * n * half);
    s = stored_float(std::sqrt(t - n) + s);
    const double sign = offset > 0 ? 1.0 : (offset < 0 ? -1.0 : 0.0);
    return stored_float(sign * s);
}

float moved(float coordinate, float step) {
    return stored_float(frame_factor * step + coordinate);
}

}  // namespace

void move_marker(Player& player, const ScreenInfo& screen) {
    if (player.button_timer > 0) {
        --player.button_timer;
    }
    // Oldest first: scatter_chasers compares the marker's last two moves and needs three
    // successive positions.
    player.prior_x = player.last_x;
    player.prior_y = player.last_y;
    player.last_x = player.x;
    player.last_y = player.y;
    read_mouse(player.mouse_x, player.mouse_y, player.buttons);
    const std::int64_t off_x = static_cast<std::int64_t>(player.mouse_x) - screen.centre_x;
    const std::int64_t off_y = static_cast<std::int64_t>(player.mouse_y) - screen.centre_y;

    float step_x = 0.0f;
    float step_y = 0.0f;
    if (player.buttons == button_right) {
        if (player.button_timer == 0) {
            // The next frame's countdown brings this back to 0, so a held right button steps 0.1
            // pixel each frame.
            player.button_timer = 1;
            const float heading = stored_float(exact::atan2(static_cast<double>(static_cast<float>(off_y)),
                                                            static_cast<double>(static_cast<float>(off_x))));
            const exact::SinCos unit = exact::sin_cos(static_cast<double>(heading));
            step_x = stored_float(unit.cos);
            step_y = stored_float(unit.sin);
        } else {
            ++player.button_timer;
        }
    } else {
        step_x = speed_law_step(off_x);
        step_y = speed_law_step(off_y);
    }

    if (step_x != 0.0f) {
        player.x = moved(player.x, step_x);
    }
    if (step_y != 0.0f) {
        player.y = moved(player.y, step_y);
    }

    if (player.buttons == button_left) {
        if (player.button_timer == 0) {
            player.scatter_flag = flag_true;
            // Held, the timer goes 2, 1, 2 and never meets 0 here, so one press scatters once.
            player.button_timer = 2;
        } else {
            ++player.button_timer;
        }
    }
}
