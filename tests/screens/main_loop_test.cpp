// The program entry's loop: title screen, credits, runs and the ways out,
// played whole through the headless platform.
#include "shell/game.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>


#include "game/game_fixture.h"
#include "play/run_loop.h"

namespace {

struct FrameSeen {
    int frame;  // within its run
    std::int64_t time_ns;
    std::int32_t chaser_count;
    std::int32_t banked;
    std::int32_t streak_best;
    std::int8_t end_code;
};

std::vector<FrameSeen> frames_seen;
std::function<void(const FrameView&)> on_frame;
int frame_in_run = 0;

void record_frame(const FrameView& frame) {
    ++frame_in_run;
    frames_seen.push_back({frame_in_run, platform::headless::now_ns(), frame.run.chaser_count,
                           frame.player.banked, frame.player.streak_best, frame.run.end_code});
    if (on_frame) {
        on_frame(frame);
    }
    if (frame.run.end_code != 0) {
        frame_in_run = 0;
    }
}

void hung() { throw std::runtime_error("the game did not end"); }

void press_esc() {
    platform::script::Event esc;
    esc.kind = platform::script::EventKind::press;
    esc.scan_code = platform::scan::esc;
    platform::headless::apply(esc);
}

class MainLoop : public ::testing::Test {
protected:
    std::unique_ptr<game_test::TemporaryWorkingDirectory> directory;
    // The records of the game, for the tests that play it on records of their
    // own and rearrange them between two frames.
    ScreenInfo screen{};
    Player player{};
    ChaserArray chasers{};
    RecordTable records{};
    RunState run{};
    GameSettings settings{};

    void SetUp() override {
        directory = std::make_unique<game_test::TemporaryWorkingDirectory>();
        ASSERT_TRUE(directory->made());
        platform::headless::reset();
        platform::headless::set_limit(3'600'000'000'000, hung);
        frames_seen.clear();
        frame_in_run = 0;
        set_frame_observer(record_frame);
    }

    void TearDown() override {
        set_frame_observer(nullptr);
        on_frame = nullptr;
        directory.reset();
    }

    // The whole game, from its start to its end.
    void play(const std::string& script) {
        game_test::load_script(script);
        run_game();
    }

    // The same game on the test's records.
    void play_on_own_records(const std::string& script) {
        game_test::load_script(script);
        start_up(screen, records, settings, run);
        play_game(player, chasers, records, run, screen, settings);
        for (ImageBuffer& thumbnail : records.thumbnail) {
            platform::destroy_image(thumbnail);
        }
    }

    void put_the_marker_outside_the_arena() { player.x = player.last_x = 600.0f; }

    static bool esc_down() { return platform::is_key_down(platform::scan::esc) == -1; }
};

TEST_F(MainLoop, StartUpFillsTheRecords) {
    platform::headless::reset();
    start_up(screen, records, settings, run);
    EXPECT_EQ(screen.width, 640);
    EXPECT_EQ(screen.height, 480);
    EXPECT_EQ(screen.centre_x, 320);
    EXPECT_EQ(screen.centre_y, 240);
    EXPECT_EQ(run.ring_radius, 7);
    EXPECT_EQ(settings.mode, 0);
    EXPECT_EQ(settings.contact_margin, 0.89999997615814208984375f);
    EXPECT_EQ(settings.cursor_on, 0);
    const struct {
        const char* name;
        int start_chasers;
    } modes[] = {{"ESCAPE", 81}, {"SURVIVAL", 9}, {"MAXRUN", 1}};
    for (int i = 0; i < mode_count; ++i) {
        char name[33] = {};
        std::snprintf(name, sizeof name, "%s", modes[i].name);
        EXPECT_EQ(std::memcmp(settings.modes[i].name, name, sizeof name), 0) << "zero-filled name " << i;
        EXPECT_EQ(settings.modes[i].start_chasers, modes[i].start_chasers);
        // A 160 x 120 black image: its last pixel blits, the next ones do not.
        platform::clear_screen();
        platform::set_pixel(records.thumbnail[i], 159.0f, 119.0f, 0xFFFFFFFFu);
        platform::set_pixel(records.thumbnail[i], 160.0f, 119.0f, 0xFFFFFFFFu);
        platform::set_pixel(records.thumbnail[i], 159.0f, 120.0f, 0xFFFFFFFFu);
        platform::blit_image(0.0f, 0.0f, records.thumbnail[i]);
        EXPECT_EQ(game_test::pixel(159, 119), 0xFFFF);
        EXPECT_EQ(game_test::pixel(160, 119), 0);
        EXPECT_EQ(game_test::pixel(159, 120), 0);
        EXPECT_EQ(game_test::pixel(158, 119), 0);
        platform::destroy_image(records.thumbnail[i]);
    }
}

TEST_F(MainLoop, EscOnTheTitleScreenPlaysOneFrameAndEnds) {
    play("0 mouse 600 100 0\n800 press esc\n");
    ASSERT_EQ(frames_seen.size(), 1u);
    EXPECT_EQ(frames_seen[0].end_code, 0) << "left through Esc, without a results screen";
    EXPECT_TRUE(esc_down());
    EXPECT_TRUE(std::filesystem::exists("high.dat"));
    EXPECT_EQ(std::filesystem::file_size("high.dat"), 0u);
    EXPECT_EQ(frames_seen[0].chaser_count, 81);
}

TEST_F(MainLoop, EscReleasedDuringTheFirstFrameLetsTheRunGoOn) {
    // Esc ends the title screen at the end of the pass whose wait ends at
    // 800.05 ms; it is let go before the first frame's exit test (804.06 ms).
    on_frame = [](const FrameView&) {
        if (frames_seen.size() == 10) {
            press_esc();
        }
    };
    play("0 mouse 600 100 0\n800 press esc\n801 release esc\n");
    ASSERT_EQ(frames_seen.size(), 11u) << "the game ended at the frame after the second Esc";
    EXPECT_EQ(frames_seen.back().end_code, 0);
}

struct CreditsCase {
    int buttons;  // held as the title screen is left
    bool credits;
};

class MainLoopCredits : public MainLoop, public ::testing::WithParamInterface<CreditsCase> {};

TEST_P(MainLoopCredits, OnlyForTheRightButtonAlone) {
    on_frame = [](const FrameView&) { press_esc(); };
    // The title is left at the end of the pass reading at 800.06 ms, 820.06 ms.
    play("0 mouse 600 100 0\n800 mouse 300 300 " + std::to_string(GetParam().buttons) +
         "\n810 mouse 300 300 0\n");
    ASSERT_GE(frames_seen.size(), 1u);
    const std::int64_t first_frame_ns = frames_seen[0].time_ns;
    const std::int64_t credits_ns = GetParam().credits ? 5'500'000'000 : 0;
    EXPECT_EQ(first_frame_ns, 820'060'000 + credits_ns + 4'010'000);
}

INSTANTIATE_TEST_SUITE_P(ButtonsLeavingTheTitle, MainLoopCredits,
                         ::testing::Values(CreditsCase{2, true}, CreditsCase{1, false}, CreditsCase{4, false},
                                           CreditsCase{3, false}),
                         [](const ::testing::TestParamInfo<CreditsCase>& param_info) {
                             return "Buttons" + std::to_string(param_info.param.buttons);
                         });

TEST_F(MainLoop, BackToTheTitleStartsTheScoresAfresh) {
    // Run 1 is an escape with two rings (the test puts the marker outside);
    // the results screen sends the player back to the title; the next run
    // starts from nothing.
    on_frame = [this](const FrameView&) {
        if (frames_seen.size() == 1) {
            player.carried = 2;
            put_the_marker_outside_the_arena();
        }
        if (frames_seen.size() == 3) {
            press_esc();
        }
    };
    // Title left at 820.06; frame 2 opens the results screen; the right button
    // answers it; the title returns and is left again; Esc, pressed after the
    // first frame of the new run, ends it after its second.
    play_on_own_records("0 mouse 600 100 0\n800 mouse 300 300 1\n810 mouse 300 300 0\n"
                        "1000 mouse 300 300 2\n1050 mouse 300 300 0\n"
                        "2500 mouse 300 300 1\n2550 mouse 320 240 0\n");
    ASSERT_EQ(frames_seen.size(), 4u);
    EXPECT_EQ(frames_seen[1].end_code, -2);
    EXPECT_EQ(frames_seen[1].banked, 2);
    EXPECT_EQ(frames_seen[1].streak_best, 2);
    EXPECT_EQ(frames_seen[2].frame, 1);
    EXPECT_EQ(frames_seen[2].banked, 0);
    EXPECT_EQ(frames_seen[2].streak_best, 0);
    EXPECT_EQ(frames_seen[2].chaser_count, 81);
    EXPECT_EQ(run.end_code, 0) << "the second run was left through Esc";
    // The escape set a new best score for ESCAPE.
    EXPECT_EQ(std::filesystem::file_size("high.dat"), 4u);
    EXPECT_EQ(std::filesystem::file_size("high0.bmp"), 57654u);
}

TEST_F(MainLoop, EscOnTheResultsScreenEndsTheProgram) {
    on_frame = [this](const FrameView&) {
        if (frames_seen.size() == 1) {
            put_the_marker_outside_the_arena();
        }
    };
    play_on_own_records("0 mouse 600 100 0\n800 mouse 300 300 1\n810 mouse 300 300 0\n1000 press esc\n");
    ASSERT_EQ(frames_seen.size(), 2u);
    EXPECT_EQ(frames_seen[1].end_code, -1);
    EXPECT_EQ(run.quit_flag, -1) << "the results screen saw Esc";
}

TEST_F(MainLoop, EscHeldAsTheResultsScreenIsLeftEndsTheProgram) {
    // The left button answers; Esc is pressed after the answer, while the
    // button is let go, so the results screen never sees it; it is down when
    // the run returns and ends the program without a second run.
    on_frame = [this](const FrameView&) {
        if (frames_seen.size() == 1) {
            put_the_marker_outside_the_arena();
        }
    };
    play_on_own_records("0 mouse 600 100 0\n800 mouse 300 300 1\n810 mouse 300 300 0\n"
                        "1000 mouse 300 300 1\n1020 press esc\n1050 mouse 300 300 0\n");
    EXPECT_EQ(frames_seen.size(), 2u);
    EXPECT_EQ(run.end_code, -1) << "answered with the left button";
    EXPECT_EQ(run.quit_flag, 0) << "Esc came after the answer";
    EXPECT_TRUE(esc_down());
}

}  // namespace
