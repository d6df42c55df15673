/*
 * Draws the front page once and then polls the mouse and keyboard in a loop until the player
 * leaves it. Each pass moves the pointer's marker, lets a button near the top edge choose the
 * mode, lets a key switch the cursor flag, and returns on a button in the lower zone or on Esc.
 * The choices are left in the GameSettings and the last mouse reading in the Player, both owned by
 * the caller. The printing helpers share the platform's current colour and text position, so each
 * sets what it needs before it prints.
 */
#include "shell/title_screen.h"

#include <cstdint>
#include <string_view>

#include "model/numbers.h"
#include "platform/platform.h"
#include "play/play_field.h"
#include "shell/game.h"

namespace {

constexpr std::uint32_t title_colour = 0xFFA0BEFAu;
constexpr std::uint32_t description_colour = 0xFF96FA96u;
constexpr std::uint32_t mode_line_colour = 0xFFE1E196u;
constexpr std::uint32_t box_colour = 0xFFFF0000u;
constexpr std::uint32_t instruction_colour = 0xFF969696u;
constexpr std::uint32_t green_line_colour = 0xFF00FA00u;
constexpr std::uint32_t start_label_colour = 0xFFFFFFFFu;
constexpr std::uint32_t start_instruction_colour = 0xFFC89696u;
constexpr std::uint32_t pointer_erase_colour = 0xFF000000u;
constexpr std::uint32_t pointer_colour = 0xFFFFFFFFu;
constexpr std::uint16_t solid = 0xFFFF;
constexpr std::int32_t mode_zone_end = 50;  // rows above it choose the mode
// With centre_y at 240 the zone starts at 240 - 0.3 * 240 = 168.
constexpr double start_zone_share = 0.3;     // of centre_y, above the centre
constexpr int pass_wait_ms = 20;

void print_at(int row, int column, std::uint32_t colour, std::string_view text) {
    platform::set_colour(colour, 0, platform::keep_background);
    platform::set_text_position(row, column);
    platform::print_text(text, true);
}

// The 32 cells of the mode's name: its characters, then empty cells.
std::string_view mode_name_field(const GameSettings& settings) {
    // The length comes from the array and not from the text, so the field is equally wide for
    // every mode and a short name also covers the cells of a longer one printed before it.
    return std::string_view(settings.modes[settings.mode].name, sizeof settings.modes[0].name - 1);
}

// Used both for the green line and for the test that leaves the page, so the line drawn and the
// zone that reacts stay together.
double start_zone_edge(const ScreenInfo& screen) {
    return screen.centre_y - start_zone_share * screen.centre_y;
}

void draw_page(const ScreenInfo& screen, const RecordTable& records, const GameSettings& settings) {
    platform::draw_line_or_box(1.0f, 30.0f, static_cast<float>(screen.width - 1), 50.0f, box_colour, 1, solid);

    platform::set_colour(mode_line_colour, 0, platform::keep_background);
    platform::set_text_position(3, 28);
    platform::print_text("GAME MODE:", false);
    platform::print_text(mode_name_field(settings), true);

    print_at(5, 14, instruction_colour, "use the mouse buttons inside the box to change game mode");

    const float green_line_y = stored_float(start_zone_edge(screen));
    platform::draw_line_or_box(0.0f, green_line_y, static_cast<float>(screen.width), green_line_y,
                               green_line_colour, 0, solid);

    print_at(33, 28, start_label_colour, "start");
    print_at(36, 21, start_instruction_colour, "left mouse button to continue, rmb for splashscreen");

    for (int i = 0; i < mode_count; ++i) {
        // Dividing by 3.0 keeps the fraction: on a 640 x 480 screen the thumbnails start at x = 0,
        // 213.33 and 426.67, all at y = 480 - 160 = 320.
        const float x = stored_float(screen.width * i / 3.0);
        const float y = stored_float(screen.height - 0.3333333333333333 * screen.height);
        platform::blit_image(x, y, records.thumbnail[i]);
    }
}

// Compares the whole button value, so one that equals none of the three constants leaves the mode
// alone. The name is printed again in any case.
void choose_mode(std::int32_t buttons, GameSettings& settings) {
    switch (buttons) {
        case button_left:
            settings.mode = mode_escape;
            break;
        case button_right:
            settings.mode = mode_maxrun;
            break;
        case button_middle:
            settings.mode = mode_survival;
            break;
        default:
            break;
    }
    platform::set_colour(mode_line_colour, 0, platform::keep_background);
    // Column 38 is where draw_page's name begins: "GAME MODE:" starts at column 28 and takes 10
    // cells. Both places must change together.
    platform::set_text_position(3, 38);
    platform::print_text(mode_name_field(settings), false);
    platform::print_text("     ", true);
}

void toggle_cursor(GameSettings& settings) {
    settings.cursor_on = settings.cursor_on == flag_false ? flag_true : flag_false;
    platform::set_text_position(19, 20);
    platform::print_number(settings.cursor_on, true);
}

}  // namespace

void title_screen(Player& player, const ScreenInfo& screen, const RecordTable& records, GameSettings& settings) {
    platform::wait_uninterruptible(200);
    platform::clear_screen();
    platform::set_mouse(screen.centre_x, screen.centre_y, 0, -1);
    print_at(1, 30, title_colour, "loopchase");
    print_at(2, 14, description_colour, "collect and escape with as many rings as possible");
    platform::wait_uninterruptible(500);
    draw_page(screen, records, settings);

    for (;;) {
        // The old marker must be erased before read_mouse overwrites the position it was drawn at;
        // otherwise it would stay on the page as a trail.
        draw_cursor_marker(player, pointer_erase_colour);
        read_mouse(player.mouse_x, player.mouse_y, player.buttons);
        draw_cursor_marker(player, pointer_colour);
        if (player.mouse_y < mode_zone_end && player.buttons != 0) {
            choose_mode(player.buttons, settings);
        }
        platform::set_text_position(17, 20);
        platform::print_text("press 1 for cursor", true);
        // The key's state is read, not its press, so holding it down switches the flag again on
        // every pass.
        if (platform::is_key_down(platform::scan::digit_1) == flag_true) {
            toggle_cursor(settings);
        }
        platform::wait_interruptible(pass_wait_ms);
        // Uses the reading taken at the top of this pass. Any button counts, and the edge itself
        // does not: with an edge of 168, row 169 is the first to start the game.
        const bool start_pressed = player.buttons != 0 && player.mouse_y > start_zone_edge(screen);
        if (start_pressed || platform::is_key_down(platform::scan::esc) == flag_true) {
            return;
        }
    }
}
