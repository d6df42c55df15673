/*
 * Draws the moving parts of a run straight onto the screen, erasing by painting black over the
 * previous position. The chasers and the marker carry that position in last_x and last_y, so they
 * must be drawn once after each move. The cursor marker keeps no old position: its caller erases
 * it before the mouse is read again.
 */
#include "play/play_field.h"

#include <array>
#include <span>

#include "model/numbers.h"
#include "platform/platform.h"

namespace {

constexpr std::uint32_t erase_colour = 0xFF000000u;
constexpr std::uint32_t highest_chaser_colour = 0xFFFFFFFFu;
constexpr std::uint32_t marker_colour = 0xFFA0BEFAu;
constexpr float marker_radius = 1.0f;
constexpr std::int32_t cursor_arm = 3;

void draw_disc(float x, float y, std::uint32_t colour) {
    platform::draw_circle(x, y, marker_radius, colour, 0.0f, 0.0f, full_circle_end, -1, 0);
}

}  // namespace

void draw_chasers(const ChaserArray& chasers, const RunState& run) {
    const std::int32_t count = active_chaser_count(run);
    // With no active chaser, the highest one below would be slot 0, which the loops over the swarm
    // never use.
    if (count < 1) {
        return;
    }
    // Each chaser erased where it was and drawn where it is, in turn, as
    // many handed over at a time as the platform takes in one batch.
    static_assert(platform::pixel_write_batch % 2 == 0, "a chaser's two writes go in one batch");
    std::array<platform::PixelWrite, platform::pixel_write_batch> writes;  // each set before it is read
    std::size_t written = 0;
    for (std::int32_t i = 1; i <= count; ++i) {
        const Chaser& chaser = chasers[static_cast<std::size_t>(i)];
        writes[written++] = {chaser.last_x, chaser.last_y, erase_colour};
        writes[written++] = {chaser.x, chaser.y, chaser.colour};
        // The batch size is even, so the array fills exactly after a chaser's second write and
        // neither write can run past the end.
        if (written == writes.size()) {
            platform::set_pixels(writes);
            written = 0;
        }
    }
    platform::set_pixels(std::span(writes).first(written));
    const Chaser& highest = chasers[static_cast<std::size_t>(count)];
    // Drawn last, so that no other chaser's erasing or colour covers it.
    platform::set_pixel(highest.x, highest.y, highest_chaser_colour);
}

void draw_marker(const Player& player) {
    draw_disc(player.last_x, player.last_y, erase_colour);
    draw_disc(player.x, player.y, marker_colour);
}

void draw_cursor_marker(const Player& player, std::uint32_t colour) {
    const auto at = [colour](std::int64_t x, std::int64_t y) {
        platform::set_pixel(static_cast<float>(x), static_cast<float>(y), colour);
    };
    // Widened to 64 bits so that adding the arm cannot overflow.
    const std::int64_t x = player.mouse_x;
    const std::int64_t y = player.mouse_y;
    at(x + cursor_arm, y);
    at(x - cursor_arm, y);
    at(x, y + cursor_arm);
    at(x, y - cursor_arm);
}
