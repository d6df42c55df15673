// The title page: its layout, the zones of the pointer, the mode buttons,
// the cursor switch and the ways out.
#include "shell/title_screen.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "game/game_fixture.h"

namespace {

using game_test::cells_showing;
using game_test::pixel;
using game_test::rgb565;
using game_test::text_cells;

constexpr std::uint32_t mode_line_colour = 0xFFE1E196u;
constexpr std::uint32_t start_instruction_colour = 0xFFC89696u;

void hung() { throw std::runtime_error("the title screen did not return"); }

// The page is drawn by 700 ms; the passes then read the mouse every 20.01 ms
// (a 20 ms wait and a reading of 0.01 ms): pass k reads at 700.01 + (k - 1) * 20.01.
constexpr double first_pass_ms = 700.01;

class TitleScreen : public game_test::HeadlessTest {
protected:
    Player player{};
    const ScreenInfo screen = game_test::standard_screen();
    RecordTable records{};
    GameSettings settings = game_test::settings_for(mode_escape);

    void SetUp() override {
        HeadlessTest::SetUp();
        platform::headless::set_limit(600'000'000'000, hung);
    }

    // Plays the screen with the script; Esc at `esc_ms` if the script does
    // not leave earlier.
    void visit(const std::string& script, int esc_ms = 2000) {
        game_test::load_script(script + std::to_string(esc_ms) + " press esc\n");
        title_screen(player, screen, records, settings);
    }
};

TEST_F(TitleScreen, PageLayout) {
    visit("0 mouse 600 100 0\n", 1000);
    const std::uint16_t red = rgb565(0xFFFF0000u);
    const std::uint16_t green = rgb565(0xFF00FA00u);
    struct Spot {
        int x, y;
        std::uint16_t colour;
    };
    const Spot spots[] = {
        {1, 30, red},   {639, 30, red}, {1, 50, red},     {639, 50, red}, {320, 30, red},
        {320, 50, red}, {1, 40, red},   {639, 45, red},   {0, 30, 0},     {2, 31, 0},
        {0, 168, green}, {320, 168, green}, {639, 168, green}, {320, 167, 0}, {320, 169, 0},
    };
    for (const Spot& spot : spots) {
        EXPECT_EQ(pixel(spot.x, spot.y), spot.colour) << spot.x << ", " << spot.y;
    }
    struct Text {
        int row, column;
        std::uint32_t colour;
        std::string_view text;
    };
    const Text texts[] = {
        {1, 30, 0xFFA0BEFAu, "loopchase"},
        {2, 14, 0xFF96FA96u, "collect and escape with as many rings as possible"},
        {3, 28, mode_line_colour, "GAME MODE:ESCAPE"},
        {5, 14, 0xFF969696u, "use the mouse buttons inside the box to change game mode"},
        {33, 28, 0xFFFFFFFFu, "start"},
        {36, 21, start_instruction_colour, "left mouse button to continue, rmb for splashscreen"},
        {17, 20, start_instruction_colour, "press 1 for cursor"},
    };
    for (const Text& text : texts) {
        EXPECT_EQ(text_cells(text.row, text.column, text.text.size()), cells_showing(text.text, text.colour))
            << text.text;
    }
    // The name field covers columns 38 to 69 with empty cells after the name.
    EXPECT_EQ(text_cells(3, 44, 26), cells_showing(std::string(26, ' '), mode_line_colour));
    // The cursor value stays empty until "1" is pressed.
    EXPECT_EQ(text_cells(19, 20, 2), cells_showing("  ", 0));
}

TEST_F(TitleScreen, ThumbnailsAreCombinedByExclusiveOr) {
    for (int i = 0; i < 3; ++i) {
        records.thumbnail[i] = platform::create_image(160, 120, 0xFF000000u);
        platform::set_pixel(records.thumbnail[i], 0.0f, 0.0f, 0xFFFFFFFFu);
        platform::set_pixel(records.thumbnail[i], 159.0f, 119.0f, 0xFF00FF00u);
    }
    visit("0 mouse 600 100 0\n", 1000);
    const int lefts[] = {0, 213, 427};
    for (const int left : lefts) {
        EXPECT_EQ(pixel(left, 320), 0xFFFF) << left;
        EXPECT_EQ(pixel(left + 159, 439), rgb565(0xFF00FF00u)) << left;
        EXPECT_EQ(pixel(left + 160, 439), 0) << left;
        EXPECT_EQ(pixel(left, 440), 0) << left;
    }
    // Over something already drawn the picture combines: a second blit
    // takes it away again.
    platform::blit_image(0.0f, 320.0f, records.thumbnail[0]);
    EXPECT_EQ(pixel(0, 320), 0);
    for (ImageBuffer thumbnail : records.thumbnail) {
        platform::destroy_image(thumbnail);
    }
}

TEST_F(TitleScreen, ButtonsInTheModeZoneChooseTheMode) {
    struct Case {
        const char* name;
        std::string press;
        std::uint8_t mode;
    };
    const Case cases[] = {
        {"left", "800 mouse 300 20 1\n", mode_escape},
        {"right", "800 mouse 300 20 2\n", mode_maxrun},
        {"middle", "800 mouse 300 20 4\n", mode_survival},
        {"left and right", "800 mouse 300 20 3\n", mode_survival},
        {"no reading", "800 away\n", mode_survival},
        {"row 49", "800 mouse 300 49 2\n", mode_maxrun},
        {"row 50", "800 mouse 300 50 2\n", mode_survival},
        {"row 168", "800 mouse 300 168 2\n", mode_survival},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        settings.mode = mode_survival;
        visit("0 mouse 600 100 0\n" + c.press + "900 mouse 600 100 0\n");
        EXPECT_EQ(settings.mode, c.mode);
    }
}

TEST_F(TitleScreen, ModeLineAndPromptAfterAModePress) {
    settings.mode = mode_survival;
    // Pressed at the right end of the zone, where the cursor marker stays clear
    // of the name field.
    visit("0 mouse 600 100 0\n800 mouse 600 20 1\n820 mouse 600 100 0\n");
    // "ESCAPE" over "SURVIVAL" leaves nothing of the longer name.
    EXPECT_EQ(text_cells(3, 38, 37), cells_showing("ESCAPE" + std::string(31, ' '), mode_line_colour));
    EXPECT_EQ(text_cells(17, 20, 18), cells_showing("press 1 for cursor", mode_line_colour));
}

TEST_F(TitleScreen, TheModeLinePaintsColumns38To74OverThePointer) {
    // A button held in the mode zone prints the line on every pass, after the
    // pointer's four white pixels are drawn: those in row 3 become part of
    // the line's cells, black where its name field (38 to 69) or its five
    // blanks (70 to 74) have no glyph.
    const std::pair<int, int> pointers[] = {{500, 20}, {587, 20}};  // columns 63 and 74
    for (const auto& [x, y] : pointers) {
        SCOPED_TRACE(x);
        SetUp();
        visit("0 mouse 600 100 0\n800 mouse " + std::to_string(x) + " " + std::to_string(y) + " 1\n", 900);
        EXPECT_EQ(settings.mode, mode_escape);
        EXPECT_EQ(pixel(x + 3, y), 0);
        EXPECT_EQ(pixel(x - 3, y), 0);
        EXPECT_EQ(pixel(x, y + 3), 0);
        EXPECT_EQ(pixel(x, y - 3), 0);
    }
}

TEST_F(TitleScreen, PromptKeepsItsColourWithoutAModePress) {
    visit("0 mouse 600 100 0\n800 mouse 300 100 1\n820 mouse 600 100 0\n");
    EXPECT_EQ(text_cells(17, 20, 18), cells_showing("press 1 for cursor", start_instruction_colour));
    EXPECT_EQ(settings.mode, mode_escape);
}

TEST_F(TitleScreen, HoldingOneTogglesTheCursorOnEveryPass) {
    // Held over the reads of passes 1 to 3 (700.01, 720.02, 740.03): three
    // toggles, 0 -> -1 -> 0 -> -1.
    visit("0 mouse 600 100 0\n700 press 1\n750 release 1\n");
    EXPECT_EQ(settings.cursor_on, -1);
    EXPECT_EQ(text_cells(19, 20, 2), cells_showing("-1", start_instruction_colour));

    SetUp();
    // Over passes 1 to 4: four toggles.
    visit("0 mouse 600 100 0\n700 press 1\n765 release 1\n");
    EXPECT_EQ(settings.cursor_on, -1) << "it was -1 before this visit";
    settings.cursor_on = 0;
    SetUp();
    visit("0 mouse 600 100 0\n700 press 1\n765 release 1\n");
    EXPECT_EQ(settings.cursor_on, 0);
    EXPECT_EQ(text_cells(19, 20, 2), cells_showing(" 0", start_instruction_colour));
}

TEST_F(TitleScreen, AButtonBelowTheGreenLineLeavesWithItsMask) {
    struct Case {
        int y;
        int buttons;
        bool leaves;
    };
    const Case cases[] = {{169, 1, true}, {479, 2, true}, {300, 4, true}, {300, 3, true},
                          {168, 1, false}, {100, 1, false}, {300, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.y) + ", buttons " + std::to_string(c.buttons));
        SetUp();
        player = Player{};
        visit("0 mouse 600 100 0\n800 mouse 300 " + std::to_string(c.y) + " " + std::to_string(c.buttons) + "\n",
              1500);
        EXPECT_EQ(platform::is_key_down(platform::scan::esc) == 0, c.leaves);
        if (c.leaves) {
            EXPECT_EQ(player.buttons, c.buttons);
            EXPECT_EQ(player.mouse_y, c.y);
            EXPECT_LT(platform::headless::now_ns(), 821'000'000) << "at the end of the pass that saw it";
        }
    }
}

TEST_F(TitleScreen, NoReadingNeverStartsOnlyEscLeaves) {
    visit("0 away\n", 1000);
    EXPECT_GE(platform::headless::now_ns(), 1'000'000'000);
    EXPECT_EQ(player.buttons, -1);
}

TEST_F(TitleScreen, AButtonHeldFromBeforeLeavesOnTheFirstPass) {
    // The pointer is put at the centre, which is in the start zone.
    visit("0 mouse 100 10 1\n");
    EXPECT_EQ(player.mouse_x, 320);
    EXPECT_EQ(player.mouse_y, 240);
    EXPECT_EQ(player.buttons, 1);
    EXPECT_EQ(platform::headless::now_ns(), static_cast<std::int64_t>((first_pass_ms + 20.0) * 1e6 + 0.5));
}

TEST_F(TitleScreen, CursorMarkerFollowsThePointerAndLeavesBlackBehind) {
    // Moved across the red box: each pass erases the marker's previous four
    // pixels, so the box keeps holes where the marker was.
    player.mouse_x = 0;
    player.mouse_y = 0;
    // The pointer is put at the centre on entry; it comes to (100, 33) for
    // pass 2 and to (200, 33) for pass 4.
    visit("705 mouse 100 33 0\n750 mouse 200 33 0\n", 1000);
    EXPECT_EQ(pixel(100, 30), 0) << "the box lost a pixel under the old marker";
    EXPECT_EQ(pixel(200, 30), 0xFFFF) << "the marker at (200, 33) draws (200, 30) white";
    EXPECT_EQ(pixel(203, 33), 0xFFFF);
    EXPECT_EQ(pixel(101, 30), rgb565(0xFFFF0000u));
}

}  // namespace
