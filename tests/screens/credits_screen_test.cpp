// The credits: five lines and a wait that a key stroke cuts short.
#include "shell/credits_screen.h"

#include "game/game_fixture.h"

namespace {

using game_test::cells_showing;
using game_test::text_cells;

class CreditsScreen : public game_test::HeadlessTest {};

TEST_F(CreditsScreen, FiveLinesInTheirPlacesAndColours) {
    platform::set_pixel(600.0f, 400.0f, 0xFFFFFFFFu);
    credits_screen();
    struct Line {
        int row, column;
        std::uint32_t colour;
        std::string_view text;
    };
    const Line lines[] = {
        {1, 1, 0xFFC89696u, "Quillmarch"},
        {1, 12, 0xFF787832u, "Meadows' Crossing v1.0"},
        {1, 35, 0xFF96FA96u, "by Lanternfish Studio"},
        {2, 1, 0xFFA0BEFAu, "based on village catchers"},
        {3, 1, 0xFFE1E196u, "dedicated to parlour croquet"},
    };
    for (const Line& line : lines) {
        EXPECT_EQ(text_cells(line.row, line.column, line.text.size()), cells_showing(line.text, line.colour))
            << line.text;
    }
    EXPECT_EQ(game_test::pixel(600, 400), 0) << "the screen was cleared";
}

TEST_F(CreditsScreen, HowLongTheyStay) {
    struct Case {
        const char* name;
        const char* script;
        std::int64_t ms;
    };
    const Case cases[] = {
        {"no stroke", "", 5500},
        {"mouse buttons do not count", "10 mouse 5 5 1\n300 mouse 5 5 2\n", 5500},
        {"a modifier alone does not count", "10 press shift\n", 5500},
        {"a stroke from before", "0 press 1\n0 release 1\n", 0},
        {"a stroke on a check", "1000 press space\n", 1000},
        {"a stroke between checks", "1010 press a\n", 1050},
        {"the close box", "2020 close\n", 2050},
        {"a stroke in the last step", "5460 press f1\n", 5500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        game_test::load_script(c.script);
        credits_screen();
        EXPECT_EQ(platform::headless::now_ns(), c.ms * 1'000'000);
    }
}

}  // namespace
