/*
 * Settles a finished run and holds the screen until the player answers. end_run waits for the
 * buttons to be up, decides between escape and capture from the marker's position, updates scores
 * and swarm size, and then polls for a click or Esc. The answer goes back to the run loop in
 * end_code and quit_flag. The mouse is read into the player record, so its buttons field changes
 * with each poll.
 */
#include "play/run_end.h"

#include <cmath>

#include "model/numbers.h"
#include "platform/platform.h"
#include "play/contact_escape_ring.h"
#include "records/record_capture.h"
#include "shell/game.h"

namespace {

constexpr int outcome_row = 9;
constexpr int outcome_column = 36;
constexpr std::uint32_t escape_colour = 0xFF96FA96u;
constexpr std::uint32_t capture_colour = 0xFFC896C8u;
constexpr std::uint32_t streak_best_colour = 0xFF787832u;
constexpr std::uint32_t banked_colour = 0xFFE1E196u;
constexpr float tally_radius = 5.0f;
constexpr std::int32_t tally_step = 20;
constexpr std::int32_t column_span = 600;
constexpr double column_span_divisor = 600.0;
constexpr std::int32_t tally_margin = 10;
constexpr double column_width = 20.0;
constexpr int poll_wait_ms = 1;

void wait_for_release(Player& player) {
    do {
        read_mouse(player.mouse_x, player.mouse_y, player.buttons);
    } while (player.buttons != 0);
}

void wait_for_release_slowly(Player& player) {
    do {
        read_mouse(player.mouse_x, player.mouse_y, player.buttons);
        platform::wait_interruptible(poll_wait_ms);
    } while (player.buttons != 0);
}

// The i-th circle of a tally: columns of 30 places, 20 pixels apart.
void draw_tally_circle(std::int32_t i) {
    // Circle 29 gives n = 580, so x = 10 and y = 590; circle 30 gives n = 600 and starts the next
    // column at x = 30, y = 10. Counting from 1 leaves the first column one circle short.
    const std::int32_t n = tally_step * i;
    const double x = std::floor(n / column_span_divisor) * column_width + tally_margin;
    const std::int32_t y = n % column_span + tally_margin;
    platform::draw_circle(stored_float(x), static_cast<float>(y), tally_radius, 0, 0.0f, 0.0f,
                          full_circle_end, 0, platform::use_current_colour);
}

void draw_tally(std::int32_t count, std::uint32_t colour) {
    // The circles take their colour from this call, so it has to come before them.
    platform::set_colour(colour, 0, platform::keep_background);
    // Past the last column that could show (x beyond the screen) there is
    // nothing to draw.
    const std::int32_t visible = count < 1000 ? count : 1000;
    for (std::int32_t i = 1; i <= visible; ++i) {
        draw_tally_circle(i);
    }
}

void print_outcome(std::string_view text, std::uint32_t colour) {
    platform::set_colour(colour, 0, platform::keep_background);
    platform::print_text(text, true);
}

void capture(Player& player, RunState& run, const GameSettings& settings) {
    print_outcome("CAPTURED", capture_colour);
    // A capture loses the banked score as well as the carried one, but leaves streak_best alone.
    player.carried = 0;
    player.banked = 0;
    run.chaser_count = settings.modes[settings.mode].start_chasers;
}

void escape(Player& player, RecordTable& records, const ScreenInfo& screen, const GameSettings& settings,
            RunState& run) {
    print_outcome("ESCAPE!", escape_colour);
    player.banked += player.carried;
    if (player.banked > player.streak_best) {
        player.streak_best = player.banked;
    }
    // Both tallies use the same places. The best is at least as large as the bank by now, so
    // drawing the bank second leaves only the best's surplus in its own colour.
    draw_tally(player.streak_best, streak_best_colour);
    draw_tally(player.banked, banked_colour);
    if (player.banked > records.best[settings.mode]) {
        records.best[settings.mode] = player.banked;
        save_record(settings.mode, records, screen);
    }
    // In this mode a bank covers a single run. In the others the bank and the grown swarm last
    // into the next run, and set_up_run clears what was carried.
    if (settings.mode == mode_maxrun) {
        player.banked = 0;
        player.carried = 0;
        run.chaser_count = settings.modes[mode_maxrun].start_chasers;
    }
}

void wait_for_answer(Player& player, RunState& run) {
    do {
        read_mouse(player.mouse_x, player.mouse_y, player.buttons);
        // Esc sets only the quit flag; end_run still stores an end code, so play_frame leaves the
        // run in that case too.
        if (platform::is_key_down(platform::scan::esc) == flag_true) {
            run.quit_flag = flag_true;
        }
        platform::wait_interruptible(poll_wait_ms);
    } while (player.buttons != button_left && player.buttons != button_right && run.quit_flag != flag_true);
}

}  // namespace

void end_run(Player& player, RecordTable& records, const ScreenInfo& screen, const GameSettings& settings,
             RunState& run) {
    // A button still held from play would otherwise answer the results screen at once.
    wait_for_release(player);
    platform::set_text_position(outcome_row, outcome_column);
    // Position alone decides: a marker touched by a chaser while outside the arena counts as
    // escaped.
    if (test_escape(player.x, player.y, screen.centre_x, screen.centre_y) == flag_true) {
        escape(player, records, screen, settings, run);
    } else {
        capture(player, run, settings);
    }
    wait_for_answer(player, run);
    run.end_code = end_next_run;
    // Must be read before the wait below, which ends with buttons at 0. That wait keeps the
    // answering click from acting in the next run's first frame.
    if (player.buttons == button_right) {
        run.end_code = end_title;
    }
    wait_for_release_slowly(player);
}
