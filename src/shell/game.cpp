/*
 * Takes the program from start-up to exit: run_game owns all the records and lends them by
 * reference to every step. start_up prepares the screen, the thumbnails, the stored scores and the
 * rules, after which play_game alternates between the title screen and a series of runs. How a run
 * ended, the Esc key and the quit flag together decide whether another run, the title or the exit
 * follows.
 */
#include "shell/game.h"

#include <cstring>

#include "model/numbers.h"
#include "platform/platform.h"
#include "play/run_loop.h"
#include "play/state_check.h"
#include "records/record_file.h"
#include "shell/credits_screen.h"
#include "shell/title_screen.h"

namespace {

constexpr std::int32_t ring_radius = 7;
constexpr float contact_margin = 0.9f;

void set_mode_entry(ModeEntry& entry, const char* name, std::uint8_t start_chasers) {
    std::memset(entry.name, 0, sizeof entry.name);
    // Copying at most one byte less than the array into zeroed memory keeps the name terminated; a
    // longer name is cut.
    std::strncpy(entry.name, name, sizeof entry.name - 1);
    entry.start_chasers = start_chasers;
}

// Sets the player's mouse fields along with the real pointer, so that no position or button from
// the title or the previous run is left in them.
void put_pointer_at_centre(Player& player, const ScreenInfo& screen) {
    player.mouse_x = screen.centre_x;
    player.mouse_y = screen.centre_y;
    player.buttons = 0;
    platform::set_mouse(screen.centre_x, screen.centre_y, 0, -1);
}

TitleLeftObserver title_left_observer = nullptr;

bool esc_down() { return platform::is_key_down(platform::scan::esc) == flag_true; }

}  // namespace

void set_title_left_observer(TitleLeftObserver observer) { title_left_observer = observer; }

void set_screen_geometry(ScreenInfo& screen) {
    screen.width = game_screen_width;
    screen.height = game_screen_height;
    screen.centre_x = stored_int(screen.width * 0.5);
    screen.centre_y = stored_int(screen.height * 0.5);
}

void set_rule_constants(GameSettings& settings, RunState& run) {
    run.ring_radius = ring_radius;
    set_mode_entry(settings.modes[mode_escape], "ESCAPE", 81);
    set_mode_entry(settings.modes[mode_survival], "SURVIVAL", 9);
    set_mode_entry(settings.modes[mode_maxrun], "MAXRUN", 1);
    settings.mode = mode_escape;
    settings.contact_margin = contact_margin;
}

void start_up(ScreenInfo& screen, RecordTable& records, GameSettings& settings, RunState& run) {
    set_screen_geometry(screen);
    platform::open_screen(screen.width, screen.height, 16, 1, true, 0);
    // The images have to exist before load_records, which loads the stored pictures into them.
    for (ImageBuffer& thumbnail : records.thumbnail) {
        thumbnail = platform::create_image(stored_int(screen.width / 4.0), stored_int(screen.height / 4.0),
                                           0xFF000000u);
    }
    load_records(records);
    set_rule_constants(settings, run);
}

void play_game(Player& player, ChaserArray& chasers, RecordTable& records, RunState& run,
               const ScreenInfo& screen, GameSettings& settings) {
    for (;;) {
        title_screen(player, screen, records, settings);
        if (title_left_observer != nullptr) {
            title_left_observer();
        }
        // These are set once for each pass through the title, outside the inner loop, so this
        // function does not reset them between runs that follow one another directly.
        player.carried = 0;
        player.banked = 0;
        player.streak_best = 0;
        run.chaser_count = settings.modes[settings.mode].start_chasers;
        if (player.buttons == button_right) {
            credits_screen();
        }
        for (;;) {
            put_pointer_at_centre(player, screen);
            play_run(player, records, chasers, run, screen, settings);
            // With any other end code, and neither Esc nor the quit flag, the inner loop starts
            // the next run at once.
            if (run.end_code == end_none || esc_down() || run.quit_flag == flag_true ||
                run.end_code == end_title) {
                break;
            }
        }
        // Here end_title is missing from the conditions, so a run that ended with that code alone
        // comes round to the title screen again.
        if (run.end_code == end_none || esc_down() || run.quit_flag == flag_true) {
            return;
        }
    }
}

int run_game() {
    platform::seed_random(platform::clock_seconds());
    ScreenInfo screen{};
    Player player{};
    ChaserArray chasers{};
    // Starting from zeros matters: load_records leaves a score it cannot read untouched, so it
    // stays 0.
    RecordTable records{};
    RunState run{};
    GameSettings settings{};
    start_up(screen, records, settings, run);
    start_game_checks();
    play_game(player, chasers, records, run, screen, settings);
    check_game_end({player, chasers, run, records, settings});
    // The thumbnails were created in start_up and are released here, after the last use of the
    // records.
    for (ImageBuffer thumbnail : records.thumbnail) {
        platform::destroy_image(thumbnail);
    }
    return 0;
}
