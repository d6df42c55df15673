// The set-up of a run: the marker put back at the centre with what lives
// across runs kept, the screen cleared and the arena drawn, the swarm placed
// on its band, and the random draws it takes, in their order.
#include "play/run_loop.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "game_fixture.h"

namespace {

using game_test::HeadlessTest;
using game_test::pixel;
using game_test::rgb565;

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
