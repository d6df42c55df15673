// One run: the set-up, the frame order, the capture and escape rules and the
// SURVIVAL growth, played through the headless platform.
#include "play/run_loop.h"

#include <cmath>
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

class RunSetUp : public HeadlessTest {
protected:
    Player player{};
    ChaserArray chasers{};
    const ScreenInfo screen = game_test::standard_screen();
};

TEST_F(RunSetUp, ResetsTheMarkerAndKeepsWhatLivesAcrossRuns) {
    player.x = player.last_x = player.prior_x = 17.0f;
    player.y = player.last_y = player.prior_y = 18.0f;
    player.carried = 5;
    player.banked = 6;
    player.streak_best = 7;
    player.contact_flag = -1;
    player.button_timer = 2;
    chasers[3].last_x = 44.0f;
    chasers[3].sway_offset = 0.5f;
    set_up_run(player, chasers, screen, game_test::settings_for(mode_survival));
    EXPECT_EQ(player.x, 320.0f);
    EXPECT_EQ(player.last_x, 320.0f);
    EXPECT_EQ(player.y, 240.0f);
    EXPECT_EQ(player.last_y, 240.0f);
    EXPECT_EQ(player.carried, 0);
    EXPECT_EQ(player.prior_x, 17.0f);
    EXPECT_EQ(player.prior_y, 18.0f);
    EXPECT_EQ(player.banked, 6);
    EXPECT_EQ(player.streak_best, 7);
    EXPECT_EQ(player.contact_flag, -1);
    EXPECT_EQ(player.button_timer, 2);
    EXPECT_EQ(chasers[3].last_x, 44.0f);
    EXPECT_EQ(chasers[3].sway_offset, 0.5f);
}

TEST_F(RunSetUp, ClearsTheScreenAndDrawsAGreenArena) {
    for (int seed = 0; seed < 20; ++seed) {
        platform::set_pixel(5.0f, 5.0f, 0xFFFFFFFFu);
        platform::seed_random(seed);
        const double r = platform::random_number(1.0f);
        platform::seed_random(seed);
        set_up_run(player, chasers, screen, game_test::settings_for(mode_escape));
        const std::uint32_t green = static_cast<std::uint32_t>(std::floor(r * 55.0)) + 200;
        const std::uint16_t arena = rgb565(0xFF000000u | green << 8);
        EXPECT_EQ(pixel(5, 5), 0);
        EXPECT_EQ(pixel(320, 0), arena);
        EXPECT_EQ(pixel(560, 240), arena);
        EXPECT_EQ(pixel(80, 240), arena);
        EXPECT_EQ(pixel(320, 480 - 1), 0) << "the arena's bottom lies on row 480, off the screen";
    }
}

TEST_F(RunSetUp, ChasersOnTheBandAroundTheArena) {
    platform::seed_random(77);
    set_up_run(player, chasers, screen, game_test::settings_for(mode_maxrun));
    for (int i = 1; i <= 300; ++i) {
        const Chaser& c = chasers[static_cast<std::size_t>(i)];
        SCOPED_TRACE("chaser " + std::to_string(i));
        const double dist = std::hypot(c.x - 320.0, c.y - 240.0);
        EXPECT_GE(dist, 122.4 - 1e-3);
        EXPECT_LE(dist, 241.4 + 1e-3);
        const double whole = dist - 122.4;
        EXPECT_NEAR(whole, std::round(whole), 1e-3) << "122.4, 123.4, ... 241.4";
        EXPECT_EQ(c.sway_min, -147.69000244f);
        EXPECT_EQ(c.sway_max, 147.69000244f);
        EXPECT_GE(c.speed, 0.2f);
        EXPECT_LT(c.speed, 1.0f);
        EXPECT_GE(c.jitter_seed, 0.0f);
        EXPECT_LT(c.jitter_seed, 1.0f);
        EXPECT_TRUE(c.sway_dir == 1 || c.sway_dir == -1);
        EXPECT_EQ(c.colour & 0xFFFF00FFu, 0xFFCD00CDu);
        const std::uint32_t green = (c.colour >> 8) & 0xFFu;
        EXPECT_GE(green, 150u);
        EXPECT_LE(green, 249u);
    }
}

// Seed 0's first draws (the independent reference,
// tests/platform/random_expected.inc), worked by hand through the set-up:
//   0x5481674D = 0.3300995: the arena's green floor(18.155) + 200 = 218;
//   0x543BDDA3 = 0.3290385: angle float32(x 6.282) = 2.0670197;
//   0x8850CA87 = 0.5324828: dist floor(63.898) + 122.4 = 185.4 (float32
//     185.39999), so x = 320 - sin(angle) x dist = 156.96167 and
//     y = 240 - cos(angle) x dist = 328.27039 (left of and below the centre);
//   0xC28BC0BC = 0.7599450: the jitter seed;
//   0xA47996DA = 0.6424803: speed 0.6424803 x 0.8 + 0.2 = 0.71398425;
//   0xA7180DFD = 0.6527108 > 0.5: sway_dir -1;
//   0x4BAD33D5 = 0.2956116: green floor(29.56) + 150 = 179 = 0xB3.
TEST_F(RunSetUp, FirstChaserFromSeedZerosDraws) {
    platform::seed_random(0);
    set_up_run(player, chasers, screen, game_test::settings_for(mode_escape));
    const Chaser& c = chasers[1];
    EXPECT_EQ(c.x, 156.961669921875f);
    EXPECT_EQ(c.y, 328.2703857421875f);
    EXPECT_EQ(c.jitter_seed, 0.7599449753761292f);
    EXPECT_EQ(c.speed, 0.7139842510223389f);
    EXPECT_EQ(c.sway_dir, -1);
    EXPECT_EQ(c.colour, 0xFFCDB3CDu);
    EXPECT_EQ(c.sway_min, -147.69000244140625f);
    EXPECT_EQ(c.sway_max, 147.69000244140625f);
    EXPECT_EQ(game_test::pixel(320, 0), rgb565(0xFF00DA00u)) << "the arena outline's top, green 218";
}

TEST_F(RunSetUp, SixDrawsPerChaserOnlyWhileTheDirectionIsUnset) {
    // One draw for the arena, then six per chaser the first time and five
    // afterwards.
    const auto draws_of_set_up = [&](std::uint8_t mode) {
        platform::seed_random(8);
        set_up_run(player, chasers, screen, game_test::settings_for(mode));
        const double next = platform::random_number(1.0f);
        platform::seed_random(8);
        for (int draws = 0; draws < 3000; ++draws) {
            if (platform::random_number(1.0f) == next) {
                return draws;
            }
        }
        return -1;
    };
    EXPECT_EQ(draws_of_set_up(mode_escape), 1 + 300 * 6);
    EXPECT_EQ(draws_of_set_up(mode_escape), 1 + 300 * 5);
}

TEST_F(RunSetUp, SwayRestartsOnlyInEscape) {
    for (Chaser& c : chasers) {
        c.sway = 33.0f;
        c.sway_dir = -1;
    }
    set_up_run(player, chasers, screen, game_test::settings_for(mode_survival));
    EXPECT_EQ(chasers[1].sway, 33.0f);
    EXPECT_EQ(chasers[300].sway, 33.0f);
    set_up_run(player, chasers, screen, game_test::settings_for(mode_maxrun));
    EXPECT_EQ(chasers[150].sway, 33.0f);
    EXPECT_EQ(chasers[150].sway_dir, -1);
    set_up_run(player, chasers, screen, game_test::settings_for(mode_escape));
    EXPECT_EQ(chasers[1].sway, 0.0f);
    EXPECT_EQ(chasers[300].sway, 0.0f);
    EXPECT_EQ(chasers[300].sway_dir, -1);
}

}  // namespace
