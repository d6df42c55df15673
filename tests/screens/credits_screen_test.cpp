// The credits: five lines and a wait that a key stroke cuts short.
#include "shell/credits_screen.h"

#include <set>
#include <string>
#include <utility>

#include "game/game_fixture.h"

namespace {

using game_test::text_cells;

class CreditsScreen : public game_test::HeadlessTest {};

// What each text cell of the top rows shows: '.' an empty cell, else the
// letter of the one colour its lit pixels have (a 0xFFC89696, b 0xFF787832,
// c 0xFF96FA96, d 0xFFA0BEFA, e 0xFFE1E196, '?' any other or a mix).
std::string cell_colours(int row) {
    const std::pair<char, std::uint32_t> colours[] = {
        {'a', 0xFFC89696u}, {'b', 0xFF787832u}, {'c', 0xFF96FA96u}, {'d', 0xFFA0BEFAu}, {'e', 0xFFE1E196u}};
    std::string cells;
    for (int column = 1; column <= 80; ++column) {
        std::set<std::uint16_t> lit;
        for (const std::uint16_t value : text_cells(row, column, 1)) {
            if (value != 0) {
                lit.insert(value);
            }
        }
        char shown = lit.empty() ? '.' : '?';
        for (const auto& [letter, colour] : colours) {
            if (lit.size() == 1 && *lit.begin() == game_test::rgb565(colour)) {
                shown = letter;
            }
        }
        cells += shown;
    }
    return cells;
}

TEST_F(CreditsScreen, FiveLinesInTheTopThreeRows) {
    platform::set_pixel(600.0f, 400.0f, 0xFFFFFFFFu);
    credits_screen();
    // Row 1: "Quillmarch" in columns 1-10, "Meadows' Crossing v1.0" in 12-33,
    // "by Lanternfish Studio" in 35-55; row 2 "based on village catchers"
    // (1-25); row 3 "dedicated to parlour croquet" (1-28). Blanks are empty.
    const std::string rows[] = {
        "aaaaaaaaaa.bbbbbbbb.bbbbbbbb.bbbb.cc.ccccccccccc.cccccc",
        "ddddd.dd.ddddddd.dddddddd",
        "eeeeeeeee.ee.eeeeeee.eeeeeee",
        "",
    };
    for (int row = 1; row <= 4; ++row) {
        const std::string& shown = rows[row - 1];
        EXPECT_EQ(cell_colours(row), shown + std::string(80 - shown.size(), '.')) << "row " << row;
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
