/*
 * Runs the game from set-up to its end, one frame at a time. play_run resets the run's state,
 * places the swarm and repeats play_frame until it reports that the run is over. Within a frame
 * the marker moves first, the chasers follow it, the rules are applied, and only then are the
 * pictures drawn. end_code links the parts: end_run sets it, and any value but end_none stops the
 * loop.
 */
#include "play/run_loop.h"

#include <cmath>

#include "exact/exact_math.h"
#include "model/numbers.h"
#include "platform/platform.h"
#include "play/chaser_motion.h"
#include "play/contact_escape_ring.h"
#include "play/marker_motion.h"
#include "play/play_field.h"
#include "play/run_end.h"
#include "play/state_check.h"

namespace {

constexpr float next_number = 1.0f;  // a Random argument that asks for a fresh number
constexpr std::uint32_t cursor_erase_colour = 0;
constexpr std::uint32_t cursor_colour = 0xFF64FA64u;
constexpr int frame_wait_ms = 4;
constexpr std::uint8_t survival_growth_period = 250;  // a chaser every 251 frames

// Null means no observer; play_frame and play_run test for it before they call.
MarkerStepObserver marker_step_observer = nullptr;
FrameObserver frame_observer = nullptr;

std::uint32_t random_arena_colour() {
    // A draw of 0.5 gives floor(27.5) + 200 = 227, or 0xE3, and so the colour 0xFF00E300.
    const double green = std::floor(platform::random_number(next_number) * 55.0) + 200;
    return 0xFF000000u + static_cast<std::uint32_t>(green) * 0x100u;
}

std::uint32_t random_chaser_colour() {
    // A draw of 0.5 gives 200, or 0xC8, and so the colour 0xFFCDC8CD.
    const double green = std::floor(platform::random_number(next_number) * 100.0) + 150;
    return 0xFF000000u + 0xCD0000u + static_cast<std::uint32_t>(green) * 0x100u + 0xCDu;
}

void place_chaser(Chaser& chaser, const ScreenInfo& screen, const GameSettings& settings) {
    const float angle = stored_float(platform::random_number(next_number) * 6.282);
    // A draw of 0.5 gives 60 + 122.4 = 182.4 pixels. The fixed part keeps the chasers away from
    // the marker, which starts at the centre.
    const float dist = stored_float(std::floor(platform::random_number(next_number) * 120.0) + 122.4);
    const exact::SinCos place = exact::sin_cos(static_cast<double>(angle));
    chaser.x = stored_float(screen.centre_x - place.sin * dist);
    chaser.y = stored_float(screen.centre_y - place.cos * dist);
    chaser.sway_min = stored_float(-147.69);
    chaser.sway_max = stored_float(147.69);
    chaser.jitter_seed = stored_float(platform::random_number(next_number));
    chaser.speed = stored_float(platform::random_number(next_number) * 0.8 + 0.2);
    // Only escape mode restarts the swing; in the others it goes on from where the last run left
    // it.
    if (settings.mode == mode_escape) {
        chaser.sway = 0.0f;
    }
    // A direction once chosen is kept, so a later placing takes one random number fewer. Adding or
    // reordering draws changes the values that follow from the same random sequence.
    if (chaser.sway_dir == 0) {
        chaser.sway_dir = platform::random_number(next_number) > 0.5 ? -1 : 1;
    }
    chaser.colour = random_chaser_colour();
}

// A capture needs contact in two frames in a row; one frame only arms it.
void apply_contact_rule(Player& player, RecordTable& records, RunState& run, const ScreenInfo& screen,
                        const GameSettings& settings, const ChaserArray& chasers) {
    if (test_contact(player.x, player.y, chasers, run, settings) != 0) {
        if (player.contact_flag == flag_true) {
            end_run(player, records, screen, settings, run);
        }
        // The flag stays set while contact lasts, and one frame without contact disarms it.
        player.contact_flag = flag_true;
    } else {
        player.contact_flag = flag_false;
    }
}

void grow_survival_swarm(RunState& run) {
    run.survival_ticks = static_cast<std::uint8_t>(run.survival_ticks + 1);
    // The counter reaches 251 before it restarts. It is a byte, so a period of 255 could never be
    // exceeded.
    if (run.survival_ticks > survival_growth_period) {
        run.survival_ticks = 0;
        if (run.chaser_count < max_chasers) {
            ++run.chaser_count;
        }
    }
}

}  // namespace

void set_marker_step_observer(MarkerStepObserver observer) { marker_step_observer = observer; }

void set_frame_observer(FrameObserver observer) { frame_observer = observer; }

void place_chasers(ChaserArray& chasers, const ScreenInfo& screen, const GameSettings& settings) {
    // Places the whole swarm, not just the active part, so that a chaser joining during the run
    // already has a position.
    for (std::int32_t i = 1; i <= max_chasers; ++i) {
        place_chaser(chasers[static_cast<std::size_t>(i)], screen, settings);
    }
}

void set_up_run(Player& player, ChaserArray& chasers, const ScreenInfo& screen,
                const GameSettings& settings) {
    player.carried = 0;
    // With the last position equal to the present one, the first frame sees no earlier move;
    // move_marker fills the prior position from it.
    player.x = player.last_x = static_cast<float>(screen.centre_x);
    player.y = player.last_y = static_cast<float>(screen.centre_y);
    platform::clear_screen();
    platform::draw_circle(static_cast<float>(screen.centre_x), static_cast<float>(screen.centre_y),
                          arena_radius, random_arena_colour(), 0.0f, 0.0f, full_circle_end, 0, 0);
    place_chasers(chasers, screen, settings);
}

bool play_frame(Player& player, RecordTable& records, ChaserArray& chasers, RunState& run,
                const ScreenInfo& screen, const GameSettings& settings) {
    const bool cursor_on = settings.cursor_on == flag_true;
    if (cursor_on) {
        // Must come before move_marker, which overwrites the mouse position the old cursor was
        // drawn at.
        draw_cursor_marker(player, cursor_erase_colour);
    }
    move_marker(player, screen);
    if (marker_step_observer != nullptr) {
        marker_step_observer(player);
    }
    if (cursor_on) {
        draw_cursor_marker(player, cursor_colour);
    }
    move_chasers(player, chasers, run);
    // The scatter follows the pursuit step and leaves last_x and last_y alone, so draw_chasers
    // still erases the spot where the chaser was last drawn. Clearing the flag limits a click to
    // one scatter.
    if (player.scatter_flag == flag_true) {
        scatter_chasers(player, chasers, run);
        player.scatter_flag = flag_false;
    }
    apply_contact_rule(player, records, run, screen, settings, chasers);
    // A frame whose contact rule has already ended the run does not end it a
    // second time: the results screen has been answered.
    if (run.end_code == end_none &&
        test_escape(player.x, player.y, screen.centre_x, screen.centre_y) == flag_true) {
        end_run(player, records, screen, settings, run);
    }
    draw_chasers(chasers, run);
    draw_marker(player);
    update_ring(player, run, screen, settings);
    if (settings.mode == mode_survival) {
        grow_survival_swarm(run);
    }
    check_frame({player, chasers, run, records, settings});
    platform::wait_interruptible(frame_wait_ms);
    // Esc leaves with end_code still at end_none, which tells it apart from a run that was
    // captured or escaped.
    return platform::is_key_down(platform::scan::esc) == flag_true || run.end_code != end_none;
}

void play_run(Player& player, RecordTable& records, ChaserArray& chasers, RunState& run,
              const ScreenInfo& screen, const GameSettings& settings) {
    // A code left from the last run would end this one after its first frame.
    run.end_code = end_none;
    // Makes the first frame place a ring, even after escape mode left the last one collected.
    run.ring_state = ring_none;
    set_up_run(player, chasers, screen, settings);
    for (std::int32_t frame = 1;; ++frame) {
        const bool leave = play_frame(player, records, chasers, run, screen, settings);
        // Called before the loop is left, so the observer sees the final frame too.
        if (frame_observer != nullptr) {
            frame_observer({player, chasers, run, settings, frame});
        }
        if (leave) {
            return;
        }
    }
}
