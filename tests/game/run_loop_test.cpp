// One run: the frame order, the capture and escape rules and the SURVIVAL
// growth, played through the headless platform (the set-up in
// run_setup_test.cpp).
#include "play/run_loop.h"

#include <functional>
#include <stdexcept>
#include <utility>

#include "game_fixture.h"

namespace {

using game_test::HeadlessTest;
using game_test::pixel;
using game_test::rgb565;

std::function<void(const FrameView&)> on_frame;

void call_on_frame(const FrameView& frame) {
    if (on_frame) {
        on_frame(frame);
    }
}

void hung() { throw std::runtime_error("the run did not end in time"); }

void press(const char* key, bool down) {
    platform::script::Event event;
    event.kind = down ? platform::script::EventKind::press : platform::script::EventKind::release;
    event.scan_code = platform::script::scan_code_of(key);
    event.registers_stroke = down;
    platform::headless::apply(event);
}

class RunLoop : public HeadlessTest {
protected:
    Player player{};
    RecordTable records{};
    ChaserArray chasers{};
    RunState run{};
    ScreenInfo screen = game_test::standard_screen();
    GameSettings settings = game_test::settings_for(mode_escape);
    game_test::TemporaryWorkingDirectory directory;

    void SetUp() override {
        HeadlessTest::SetUp();
        ASSERT_TRUE(directory.made());
        platform::seed_random(2024);
        run.ring_radius = game_test::start_up_ring_radius();
        run.chaser_count = 81;
        records.best[0] = records.best[1] = records.best[2] = 1000;  // no record is saved
        game_test::pointer_at(320, 240, 0);
        platform::headless::set_limit(600'000'000'000, hung);
        set_frame_observer(call_on_frame);
    }

    void TearDown() override {
        set_frame_observer(nullptr);
        on_frame = nullptr;
    }

    void pointer_reading_at_centre() {
        player.mouse_x = 320;
        player.mouse_y = 240;
        player.buttons = 0;
    }

    void play() {
        pointer_reading_at_centre();
        play_run(player, records, chasers, run, screen, settings);
    }

    // A run set up as play_run sets it up and then played by the test frame
    // by frame, so that it can rearrange its records between two frames.
    void start_run() {
        pointer_reading_at_centre();
        run.end_code = 0;
        run.ring_state = 0;
        set_up_run(player, chasers, screen, settings);
    }

    bool play_one_frame() { return play_frame(player, records, chasers, run, screen, settings); }

    void put_first_chaser_at(float x, float y) {
        chasers[1].x = chasers[1].last_x = x;
        chasers[1].y = chasers[1].last_y = y;
    }

    void keep_the_swarm_away() {
        for (Chaser& chaser : chasers) {
            chaser.x = chaser.last_x = 5.0f;
            chaser.y = chaser.last_y = 5.0f;
        }
    }
};

TEST_F(RunLoop, EscHeldEndsTheRunAtTheEndOfTheFrameWithoutAResultsScreen) {
    int frames = 0;
    on_frame = [&](const FrameView& frame) {
        ++frames;
        EXPECT_EQ(frame.run.end_code, 0);
        if (frames == 5) {
            press("esc", true);
        }
    };
    play();
    EXPECT_EQ(frames, 6);
    EXPECT_EQ(run.end_code, 0);
    EXPECT_EQ(run.quit_flag, 0);
    // Six frames of 4 ms and one mouse reading each.
    EXPECT_EQ(platform::headless::now_ns(), 6 * (4'000'000 + 10'000));
}

TEST_F(RunLoop, TheFirstFramePlacesTheRingAndDrawsTheCursorMarker) {
    settings.cursor_on = -1;
    on_frame = [&](const FrameView& frame) {
        EXPECT_EQ(frame.run.ring_state, -1);
        EXPECT_EQ(pixel(323, 240), rgb565(0xFF64FA64u));
        EXPECT_EQ(pixel(320, 237), rgb565(0xFF64FA64u));
        EXPECT_EQ(pixel(320, 240), rgb565(0xFFA0BEFAu)) << "the marker";
        press("esc", true);
    };
    play();
}

TEST_F(RunLoop, TheMarkerIsDrawnOverTheChasersAndTheRingStepOverTheMarker) {
    start_run();
    keep_the_swarm_away();
    // The white chaser, which cannot capture, right on the still marker: level
    // on both axes it does not move.
    chasers[81].x = chasers[81].last_x = 320.0f;
    chasers[81].y = chasers[81].last_y = 240.0f;
    run.ring_state = -2;  // no ring in the way
    play_one_frame();
    EXPECT_EQ(pixel(320, 240), rgb565(0xFFA0BEFAu)) << "the marker over the white chaser";

    // A ring 7 to the right is collected in this frame; its outline, erased
    // in black, runs through the marker's centre but not its right arm.
    run.ring_state = -1;
    run.ring_x = 327;
    run.ring_y = 240;
    play_one_frame();
    EXPECT_EQ(player.carried, 1);
    EXPECT_EQ(pixel(320, 240), 0) << "the ring's erase over the marker";
    EXPECT_EQ(pixel(321, 240), rgb565(0xFFA0BEFAu));
}

TEST_F(RunLoop, TheCursorMarkerIsErasedInBlackBeforeTheReading) {
    settings.cursor_on = -1;
    start_run();
    keep_the_swarm_away();
    play_one_frame();
    ASSERT_EQ(pixel(323, 240), rgb565(0xFF64FA64u));
    game_test::pointer_at(400, 300, 0);
    play_one_frame();
    for (const auto& [x, y] : {std::pair{323, 240}, {317, 240}, {320, 243}, {320, 237}}) {
        EXPECT_EQ(pixel(x, y), 0) << x << ", " << y;
    }
    EXPECT_EQ(pixel(403, 300), rgb565(0xFF64FA64u));
}

TEST_F(RunLoop, AScatterFollowsThePursuitOnceInTheFrameOfThePress) {
    start_run();
    keep_the_swarm_away();
    put_first_chaser_at(100.0f, 240.0f);
    run.ring_state = -2;
    // From rest the marker starts right with the left button: the quotient is
    // +1, so chaser 1 is thrown by its whole distance toward -x, after its
    // pursuit step (which kept its place before the frame in last_x).
    game_test::pointer_at(620, 240, 1);
    play_one_frame();
    EXPECT_EQ(chasers[1].last_x, 100.0f);
    EXPECT_LT(chasers[1].x, -100.0f);
    EXPECT_EQ(player.scatter_flag, 0);
    const float thrown_to = chasers[1].x;
    play_one_frame();  // the button still held: no second scatter
    EXPECT_GT(chasers[1].x, thrown_to);
    EXPECT_LT(chasers[1].x, thrown_to + 1.0f);
}

TEST_F(RunLoop, ContactInTwoFramesInARowCaptures) {
    // Chaser 1 sits on the still marker from frame 2 on; a ring lies under
    // the marker from the end of frame 2, so the capturing frame still
    // collects it after the result was taken.
    game_test::load_script("200 mouse 320 240 1\n250 mouse 320 240 0\n");
    std::vector<std::int8_t> contact;
    std::vector<std::int8_t> end_codes;
    player.carried = 4;
    player.banked = 6;
    start_run();
    for (bool leave = false; !leave && contact.size() < 10;) {
        leave = play_one_frame();
        contact.push_back(player.contact_flag);
        end_codes.push_back(run.end_code);
        put_first_chaser_at(320.0f, 240.0f);
        if (contact.size() == 2) {
            run.ring_state = -1;
            run.ring_x = 320;
            run.ring_y = 240;
        }
    }
    EXPECT_EQ(contact, (std::vector<std::int8_t>{0, -1, -1}));
    EXPECT_EQ(end_codes, (std::vector<std::int8_t>{0, 0, -1}));
    EXPECT_EQ(run.end_code, -1);
    EXPECT_EQ(player.banked, 0) << "a capture loses the streak";
    EXPECT_EQ(player.carried, 1) << "the ring under the marker was still collected";
    EXPECT_EQ(run.chaser_count, 82) << "81 from the capture, one more for the ring";
}

TEST_F(RunLoop, OneFrameOfContactOnlyArmsTheRule) {
    std::vector<std::int8_t> contact;
    start_run();
    for (int frame = 1; frame <= 9; ++frame) {
        EXPECT_FALSE(play_one_frame());
        contact.push_back(player.contact_flag);
        const bool on_marker = frame % 2 == 1;  // contact in every other frame
        put_first_chaser_at(on_marker ? 320.0f : 100.0f, on_marker ? 240.0f : 100.0f);
    }
    EXPECT_EQ(contact, (std::vector<std::int8_t>{0, -1, 0, -1, 0, -1, 0, -1, 0}));
    EXPECT_EQ(run.end_code, 0);
}

TEST_F(RunLoop, AFrameOfBothCaptureAndEscapeEndsTheRunOnce) {
    // Contact is armed inside the arena; then marker and chaser are put
    // outside it together, so the contact rule ends the run and the escape
    // test would end it again, whichever button answered the results screen.
    const std::pair<int, std::int8_t> answers[] = {{1, -1}, {2, -2}};
    for (const auto& [button, end_code] : answers) {
        SCOPED_TRACE(button);
        SetUp();
        game_test::load_script("200 mouse 320 240 " + std::to_string(button) + "\n250 mouse 320 240 0\n");
        player = Player{};
        player.banked = 2;
        player.streak_best = 4;
        start_run();
        EXPECT_FALSE(play_one_frame());
        put_first_chaser_at(320.0f, 240.0f);
        EXPECT_FALSE(play_one_frame());
        ASSERT_EQ(player.contact_flag, -1);
        player.x = player.last_x = 600.0f;
        put_first_chaser_at(600.0f, 240.0f);
        player.carried = 3;
        EXPECT_TRUE(play_one_frame());
        EXPECT_EQ(run.end_code, end_code);
        EXPECT_EQ(player.banked, 5) << "the rings are banked once";
        EXPECT_EQ(player.streak_best, 5);
    }
}

TEST_F(RunLoop, LeavingTheArenaEndsTheRunAsAnEscape) {
    // The pointer at the right edge drives the marker out at about 1 pixel
    // a frame; the chasers are kept away.
    // 240 frames take about 962 ms; the answer comes later.
    game_test::load_script("0 mouse 639 240 0\n1500 mouse 320 240 2\n1550 mouse 320 240 0\n");
    int frames = 0;
    float last_inside = 0.0f;
    start_run();
    for (bool leave = false; !leave && frames < 1000;) {
        leave = play_one_frame();
        ++frames;
        keep_the_swarm_away();
        if (run.end_code == 0) {
            last_inside = player.x;
        }
    }
    EXPECT_EQ(run.end_code, -2) << "the results screen was left with the right button";
    EXPECT_LE(last_inside, 560.0f);
    EXPECT_GT(player.x, 560.0f);
    EXPECT_EQ(frames, 240) << "240 frames of 1.0000457 pixels take the marker past 560";
}

TEST_F(RunLoop, SurvivalGrowthCountsOnAcrossRuns) {
    settings = game_test::settings_for(mode_survival);
    run.chaser_count = 9;
    run.survival_ticks = 0;
    std::vector<std::int32_t> counts;
    const auto play_frames = [&](int frames) {
        counts.clear();
        start_run();
        for (int frame = 1; frame <= frames; ++frame) {
            EXPECT_FALSE(play_one_frame());
            counts.push_back(run.chaser_count);
            keep_the_swarm_away();
        }
    };
    play_frames(100);
    EXPECT_EQ(run.survival_ticks, 100);
    EXPECT_EQ(run.chaser_count, 9);

    play_frames(152);
    ASSERT_EQ(counts.size(), 152u);
    EXPECT_EQ(counts[149], 9) << "frame 150 of the second run";
    EXPECT_EQ(counts[150], 10) << "frame 151: 251 frames since the last growth";
    EXPECT_EQ(run.survival_ticks, 1);
}

TEST_F(RunLoop, GrowthStopsAtThreeHundredChasers) {
    settings = game_test::settings_for(mode_survival);
    run.chaser_count = 300;
    run.survival_ticks = 250;
    int frames = 0;
    on_frame = [&](const FrameView& frame) {
        ++frames;
        EXPECT_EQ(frame.run.chaser_count, 300);
        EXPECT_EQ(frame.run.survival_ticks, 0);
    };
    press("esc", true);  // held from the start: one frame
    play();
    EXPECT_EQ(frames, 1);
}

}  // namespace
