// The results screen: outcome, scores, tallies, the record and the answer.
#include "play/run_end.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "game_fixture.h"
#include "records/records_fixture.h"

namespace {

using game_test::pixel;
using game_test::rgb565;

// Runs end_run, the results screen, on prepared player and run records and checks what it leaves
// in those records, on the screen and in the record file. The marker's position decides between
// capture and escape, and the mode decides which best score is compared and how the swarm
// restarts. end_run waits for an answer and for its release, so the input must be loaded before
// the call. Pixels are read after it returns, while the results are still on the screen.
constexpr std::uint32_t escape_colour = 0xFF96FA96u;
constexpr std::uint32_t capture_colour = 0xFFC896C8u;
constexpr std::uint32_t streak_best_colour = 0xFF787832u;
constexpr std::uint32_t banked_colour = 0xFFE1E196u;

struct Tally {
    int x, y;
};

// The centre of the i-th tally circle as the results screen places them.
constexpr Tally tally_position(int i) { return {20 * (i / 30) + 10, 20 * (i % 30) + 10}; }

// Given to the platform as the action at its time limit: a wait that gets no answer then fails the
// test instead of blocking the whole run.
void hung() { throw std::runtime_error("the results screen did not end"); }

class RunEnd : public records_test::RecordsTest {
protected:
    Player player{};
    RunState run{};
    const ScreenInfo screen = game_test::standard_screen();
    GameSettings settings = game_test::settings_for(mode_escape);

    void SetUp() override {
        RecordsTest::SetUp();
        // A best of 100 keeps small tallies from counting as a new record; the cases that want a
        // save lower it first.
        records.best[0] = records.best[1] = records.best[2] = 100;
        // 90 is none of the counts that a swarm restarts with (81, 9 and 1), so a restart can be
        // told from a count that was kept.
        run.chaser_count = 90;
        game_test::pointer_at(320, 240, 0);
    }

    // x = 600 is 280 from the arena centre, past the radius of 240.
    void escape_outside() { player.x = 600.0f, player.y = 240.0f; }
    void capture_inside() { player.x = 320.0f, player.y = 240.0f; }

    // A click 100 ms from now, released 50 ms later.
    void answer_with(int buttons) {
        // Script times are absolute and the clock runs on between the rows of one test, so the
        // click is set relative to the present time.
        const std::int64_t now_ms = platform::headless::now_ns() / 1'000'000;
        game_test::load_script(std::to_string(now_ms + 100) + " mouse 320 240 " + std::to_string(buttons) + "\n" +
                               std::to_string(now_ms + 150) + " mouse 320 240 0\n");
        platform::headless::set_limit(platform::headless::now_ns() + 60'000'000'000, hung);
    }

    // Reads the right and top points of a circle of radius 5 and its centre, which must be black,
    // so a filled disc or stray text does not pass. The circle has to lie on the screen.
    static bool circle_drawn(int i, std::uint32_t colour) {
        const Tally at = tally_position(i);
        return pixel(at.x + 5, at.y) == rgb565(colour) && pixel(at.x, at.y - 5) == rgb565(colour) &&
               pixel(at.x, at.y) == 0;
    }
};

TEST_F(RunEnd, CaptureLosesTheStreakAndDrawsNoCircles) {
    capture_inside();
    player.carried = 3;
    player.banked = 4;
    player.streak_best = 9;
    answer_with(1);
    end_run(player, records, screen, settings, run);
    EXPECT_EQ(game_test::text_cells(9, 36, 8), game_test::cells_showing("CAPTURED", capture_colour));
    EXPECT_EQ(player.carried, 0);
    EXPECT_EQ(player.banked, 0);
    EXPECT_EQ(player.streak_best, 9);
    EXPECT_EQ(run.chaser_count, 81);
    EXPECT_EQ(records.best[0], 100);
    // streak_best is still 9, so nine circles would show here if a capture drew the tally.
    for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(pixel(tally_position(i).x + 5, tally_position(i).y), 0) << "circle " << i;
    }
    // The -1 stands for the left click of answer_with, not for the capture; a right click would
    // give -2.
    EXPECT_EQ(run.end_code, -1);
    EXPECT_EQ(run.quit_flag, 0);
}

TEST_F(RunEnd, EscapeBanksTheRingsAndDrawsBothTallies) {
    escape_outside();
    player.carried = 3;
    player.banked = 2;
    player.streak_best = 7;
    answer_with(1);
    end_run(player, records, screen, settings, run);
    EXPECT_EQ(game_test::text_cells(9, 36, 7), game_test::cells_showing("ESCAPE!", escape_colour));
    EXPECT_EQ(player.banked, 5);
    EXPECT_EQ(player.streak_best, 7);
    EXPECT_EQ(player.carried, 3) << "kept until the next set-up";
    EXPECT_EQ(run.chaser_count, 90);
    // The bank holds 2 + 3 = 5 rings, so circles 1 to 5 have the banked colour, and the rest up to
    // the streak best of 7 have the other one.
    for (int i = 1; i <= 5; ++i) {
        EXPECT_TRUE(circle_drawn(i, banked_colour)) << "circle " << i;
    }
    EXPECT_TRUE(circle_drawn(6, streak_best_colour));
    EXPECT_TRUE(circle_drawn(7, streak_best_colour));
    EXPECT_EQ(pixel(tally_position(8).x + 5, tally_position(8).y), 0);
}

TEST_F(RunEnd, TallyPositionsRunDownColumnsOfThirty) {
    escape_outside();
    player.carried = 31;
    answer_with(1);
    end_run(player, records, screen, settings, run);
    // Circle 1 at (10, 30), 29 at (10, 590) below the window, 30 at (30, 10),
    // 31 at (30, 30).
    EXPECT_EQ(pixel(10 + 5, 30), rgb565(banked_colour));   // circle 1
    // Position 0 would be (10, 10), but the circles are counted from 1.
    EXPECT_EQ(pixel(10 + 5, 10), 0) << "the first column never uses y = 10";
    EXPECT_EQ(pixel(30 + 5, 10), rgb565(banked_colour));   // circle 30
    EXPECT_EQ(pixel(30 + 5, 30), rgb565(banked_colour));   // circle 31
    EXPECT_EQ(pixel(30 + 5, 50), 0) << "no circle 32";
    // Circle 23 lies at y = 20 x 23 + 10 = 470. Circle 24 would be at 490, below the last row,
    // 479.
    EXPECT_EQ(pixel(10 + 5, 470), rgb565(banked_colour));  // circle 23, the last one seen
}

TEST_F(RunEnd, TheSeventhColumnStartsAtCircle210) {
    // Circle i at (20 x floor(i / 30) + 10, 20 x (i mod 30) + 10): 203 at
    // (130, 470), the lowest one seen of the seventh column (180 to 209);
    // 210 opens the eighth at (150, 10).
    escape_outside();
    player.carried = 210;
    answer_with(1);
    end_run(player, records, screen, settings, run);
    EXPECT_EQ(pixel(130 - 5, 470), rgb565(banked_colour));  // circle 203
    EXPECT_EQ(pixel(130 - 5, 10), rgb565(banked_colour));   // circle 180
    EXPECT_EQ(pixel(150 - 5, 10), rgb565(banked_colour));   // circle 210
    EXPECT_EQ(pixel(150 - 5, 30), 0) << "no circle 211";
}

TEST_F(RunEnd, ACaptureRestartsTheSwarmOfItsOwnMode) {
    const std::pair<std::uint8_t, std::int32_t> cases[] = {
        {mode_escape, 81}, {mode_survival, 9}, {mode_maxrun, 1}};
    for (const auto& [mode, start_chasers] : cases) {
        SCOPED_TRACE(static_cast<int>(mode));
        settings = game_test::settings_for(mode);
        // 120 is none of the expected counts, so every row shows that the swarm was set anew and
        // not left over from the row before.
        run.chaser_count = 120;
        capture_inside();
        answer_with(1);
        end_run(player, records, screen, settings, run);
        EXPECT_EQ(run.chaser_count, start_chasers);
    }
}

TEST_F(RunEnd, ANewBestScoreIsSavedOnlyWhenStrictlyGreater) {
    struct Case {
        std::int32_t best_before;
        std::int32_t banked;
        bool saved;
    };
    // The last row shows that zero has no special treatment: with a best of -3, an escape without
    // rings is a new record and is saved.
    const Case cases[] = {{0, 0, false}, {5, 5, false}, {5, 6, true}, {-3, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.best_before) + " then " + std::to_string(c.banked));
        // A picture left by an earlier row would make a row without a save look saved.
        std::filesystem::remove("high1.bmp");
        // The score in memory is the one the record file holds.
        records_test::write_file("high.dat", records_test::bytes_with(388, 384, records_test::le32(c.best_before)));
        settings = game_test::settings_for(mode_survival);
        records.best[1] = c.best_before;
        // A fresh record puts banked back to 0, so the carried rings alone make up the score;
        // otherwise the bank of the row before would be added.
        player = Player{};
        escape_outside();
        player.carried = c.banked;
        answer_with(1);
        end_run(player, records, screen, settings, run);
        EXPECT_EQ(records.best[1], c.saved ? c.banked : c.best_before);
        EXPECT_EQ(std::filesystem::exists("high1.bmp"), c.saved);
        const auto file = records_test::read_file("high.dat");
        if (c.saved) {
            ASSERT_TRUE(file.has_value());
            // The score is the four bytes from offset 384, and the file ends right behind it: 384
            // + 4 = 388.
            ASSERT_EQ(file->size(), 388u);
            EXPECT_EQ(records_test::Bytes(file->begin() + 384, file->end()), records_test::le32(c.banked));
            EXPECT_EQ(game_test::text_cells(10, 1, 8), game_test::cells_showing("saving..", banked_colour));
        } else {
            // Right of the first column of circles (x up to 15) row 10 stays
            // black: no "saving..".
            EXPECT_EQ(game_test::text_cells(10, 3, 6), std::vector<std::uint16_t>(6 * 8 * 8, 0));
        }
        std::filesystem::remove("high.dat");
    }
}

TEST_F(RunEnd, MaxrunStartsEveryRunFromNothing) {
    settings = game_test::settings_for(mode_maxrun);
    records.best[2] = 3;
    escape_outside();
    player.carried = 4;
    answer_with(1);
    end_run(player, records, screen, settings, run);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_TRUE(circle_drawn(i, banked_colour)) << "circle " << i;
    }
    EXPECT_EQ(records.best[2], 4);
    EXPECT_EQ(player.streak_best, 4);
    // The bank, the carried rings and the swarm are reset even after an escape. In ESCAPE mode the
    // same outcome keeps all three for the next run.
    EXPECT_EQ(player.banked, 0);
    EXPECT_EQ(player.carried, 0);
    EXPECT_EQ(run.chaser_count, 1);
    const auto file = records_test::read_file("high.dat");
    ASSERT_TRUE(file.has_value());
    // The file reaches farther than the 388 bytes of a SURVIVAL save, so the place of a score in
    // it depends on the mode.
    EXPECT_EQ(file->size(), 900u);
}

TEST_F(RunEnd, HowTheResultsScreenIsLeft) {
    struct Case {
        const char* name;
        const char* script;
        std::int8_t end_code;
        std::int8_t quit_flag;
    };
    // Esc alone gives the same end_code as a left click, and only quit_flag tells them apart. When
    // the right button goes down at the same moment both take effect: -2 for the button and -1 for
    // the key.
    const Case cases[] = {
        {"left", "100 mouse 320 240 1\n150 mouse 320 240 0\n", -1, 0},
        {"right", "100 mouse 320 240 2\n150 mouse 320 240 0\n", -2, 0},
        // The button that ended the run is still held: it counts only after a
        // full release.
        {"held from the run", "0 mouse 320 240 1\n100 mouse 320 240 0\n200 mouse 320 240 2\n250 mouse 320 240 0\n",
         -2, 0},
        // Both buttons together and the middle button keep the wait going.
        {"3 and 4", "100 mouse 320 240 3\n150 mouse 320 240 4\n200 mouse 320 240 0\n300 mouse 320 240 2\n"
                    "350 mouse 320 240 0\n", -2, 0},
        // No reading neither answers nor lets go.
        {"away", "100 away\n200 mouse 320 240 1\n250 away\n300 mouse 1 1 0\n", -1, 0},
        {"esc", "100 press esc\n", -1, -1},
        {"esc with the right button", "100 mouse 320 240 2\n100 press esc\n150 mouse 320 240 0\n", -2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scripts and the limit of 60 seconds are in absolute times, so every row needs a
        // platform that starts afresh and not the clock of the row before.
        platform::headless::reset();
        platform::open_screen(640, 480, 16, 1, true, 0);
        run = RunState{};
        player = Player{};
        capture_inside();
        game_test::load_script(c.script);
        platform::headless::set_limit(60'000'000'000, hung);
        end_run(player, records, screen, settings, run);
        EXPECT_EQ(run.end_code, c.end_code);
        EXPECT_EQ(run.quit_flag, c.quit_flag);
    }
}

TEST_F(RunEnd, WaitsForTheReleaseBeforeReturning) {
    capture_inside();
    game_test::load_script("100 mouse 320 240 1\n700 mouse 320 240 0\n");
    end_run(player, records, screen, settings, run);
    // The answer is given at 100 ms, but the call must last until the release at 700 ms. Returning
    // sooner would leave the button held for whatever reads the mouse next.
    EXPECT_GE(platform::headless::now_ns(), 700'000'000);
    EXPECT_EQ(player.buttons, 0);
}

}  // namespace
