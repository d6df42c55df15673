/*
 * Clears the screen, prints a fixed table of coloured texts and then waits.
 */
#include "shell/credits_screen.h"

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace {

struct CreditLine {
    int row;
    int column;
    std::uint32_t colour;
    std::string_view text;
};

// Texts on one row are spaced by hand: the 10 letters at column 1 end at column 10 and the next
// text starts at 12, so a longer text needs the later columns moved.
constexpr CreditLine credit_lines[] = {
    {1, 1, 0xFFC89696u, "Quillmarch"},
    {1, 12, 0xFF787832u, "Meadows' Crossing v1.0"},
    {1, 35, 0xFF96FA96u, "by Lanternfish Studio"},
    {2, 1, 0xFFA0BEFAu, "based on village catchers"},
    {3, 1, 0xFFE1E196u, "dedicated to parlour croquet"},
};

constexpr int credits_wait_ms = 5500;

}  // namespace

void credits_screen() {
    platform::clear_screen();
    for (const CreditLine& line : credit_lines) {
        platform::set_colour(line.colour, 0, platform::keep_background);
        platform::set_text_position(line.row, line.column);
        platform::print_text(line.text, true);
    }
    platform::wait_interruptible(credits_wait_ms);
}
