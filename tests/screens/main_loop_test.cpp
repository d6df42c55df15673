// The program entry's loop: title screen, credits, runs and the ways out,
// played whole through the headless platform.
#include "shell/game.h"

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
    platform::headless::Event esc;
    esc.kind = platform::headless::EventKind::press;
    esc.scan_code = platform::scan::esc;
    platform::headless::apply(esc);
}

class MainLoop : public ::testing::Test {
protected:
    std::unique_ptr<game_test::TemporaryWorkingDirectory> directory;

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

    int play(const std::string& script) {
        game_test::load_script(script);
        return run_game();
    }
};

TEST_F(MainLoop, EscOnTheTitleScreenPlaysOneFrameAndEnds) {
    EXPECT_EQ(play("0 mouse 600 100 0\n800 press esc\n"), 0);
    ASSERT_EQ(frames_seen.size(), 1u);
    EXPECT_EQ(frames_seen[0].end_code, 0);
    EXPECT_EQ(frames_seen[0].chaser_count, 81);
    EXPECT_TRUE(std::filesystem::exists("high.dat"));
    EXPECT_EQ(std::filesystem::file_size("high.dat"), 0u);
}

TEST_F(MainLoop, EscReleasedDuringTheFirstFrameLetsTheRunGoOn) {
    // Esc ends the title screen at the end of the pass whose wait ends at
    // 800.05 ms; it is let go before the first frame's exit test (804.06 ms).
    on_frame = [](const FrameView&) {
        if (frames_seen.size() == 10) {
            press_esc();
        }
    };
    EXPECT_EQ(play("0 mouse 600 100 0\n800 press esc\n801 release esc\n"), 0);
    EXPECT_EQ(frames_seen.size(), 11u);
}

TEST_F(MainLoop, CreditsOnlyForTheRightButtonAlone) {
    struct Case {
        int buttons;
        bool credits;
    };
    const Case cases[] = {{2, true}, {1, false}, {4, false}, {3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("buttons " + std::to_string(c.buttons));
        TearDown();
        SetUp();
        on_frame = [](const FrameView&) { press_esc(); };
        // The title is left at the end of the pass reading at 800.06 ms, 820.06 ms.
        EXPECT_EQ(play("0 mouse 600 100 0\n800 mouse 300 300 " + std::to_string(c.buttons) +
                       "\n810 mouse 300 300 0\n"),
                  0);
        ASSERT_GE(frames_seen.size(), 1u);
        const std::int64_t first_frame_ns = frames_seen[0].time_ns;
        const std::int64_t credits_ns = c.credits ? 5'500'000'000 : 0;
        EXPECT_EQ(first_frame_ns, 820'060'000 + credits_ns + 4'010'000);
    }
}

TEST_F(MainLoop, BackToTheTitleStartsTheScoresAfresh) {
    // Run 1 is an escape with two rings (the test puts the marker outside);
    // the results screen sends the player back to the title; the next run
    // starts from nothing.
    on_frame = [](const FrameView& frame) {
        Player& player = const_cast<Player&>(frame.player);
        if (frames_seen.size() == 1) {
            player.carried = 2;
            player.x = player.last_x = 600.0f;
        }
        if (frames_seen.size() == 3) {
            press_esc();
        }
    };
    // Title left at 820.06; frame 2 opens the results screen; the right button
    // answers it; the title returns and is left again; Esc, pressed after the
    // first frame of the new run, ends it after its second.
    EXPECT_EQ(play("0 mouse 600 100 0\n800 mouse 300 300 1\n810 mouse 300 300 0\n"
                   "1000 mouse 300 300 2\n1050 mouse 300 300 0\n"
                   "2500 mouse 300 300 1\n2550 mouse 320 240 0\n"),
              0);
    ASSERT_EQ(frames_seen.size(), 4u);
    EXPECT_EQ(frames_seen[1].end_code, -2);
    EXPECT_EQ(frames_seen[1].banked, 2);
    EXPECT_EQ(frames_seen[1].streak_best, 2);
    EXPECT_EQ(frames_seen[2].frame, 1);
    EXPECT_EQ(frames_seen[2].banked, 0);
    EXPECT_EQ(frames_seen[2].streak_best, 0);
    EXPECT_EQ(frames_seen[2].chaser_count, 81);
    // The escape set a new best score for ESCAPE.
    const auto size = std::filesystem::file_size("high.dat");
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::filesystem::file_size("high0.bmp"), 57654u);
}

TEST_F(MainLoop, EscOnTheResultsScreenEndsTheProgram) {
    on_frame = [](const FrameView& frame) {
        if (frames_seen.size() == 1) {
            Player& player = const_cast<Player&>(frame.player);
            player.x = player.last_x = 600.0f;
        }
    };
    EXPECT_EQ(play("0 mouse 600 100 0\n800 mouse 300 300 1\n810 mouse 300 300 0\n1000 press esc\n"), 0);
    ASSERT_EQ(frames_seen.size(), 2u);
    EXPECT_EQ(frames_seen[1].end_code, -1);
}

TEST_F(MainLoop, EscHeldAsTheResultsScreenIsLeftEndsTheProgram) {
    // The left button answers while Esc is held; the run returns, and Esc,
    // still down, ends the program without a second run.
    on_frame = [](const FrameView& frame) {
        if (frames_seen.size() == 1) {
            Player& player = const_cast<Player&>(frame.player);
            player.x = player.last_x = 600.0f;
        }
    };
    EXPECT_EQ(play("0 mouse 600 100 0\n800 mouse 300 300 1\n810 mouse 300 300 0\n"
                   "1000 mouse 300 300 1\n1000 press esc\n1050 mouse 300 300 0\n"),
              0);
    EXPECT_EQ(frames_seen.size(), 2u);
}

}  // namespace
