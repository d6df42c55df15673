// The swarm: the swing, the pursuit's no-overshoot rule and pull, and the
// scatter against the marker's change of velocity.
#include "play/chaser_motion.h"

#include <cmath>

#include "game_fixture.h"

namespace {

using game_test::HeadlessTest;

class ChaserMotion : public HeadlessTest {
protected:
    Player marker{};
    ChaserArray chasers{};
    RunState run{};

    void SetUp() override {
        HeadlessTest::SetUp();
        platform::seed_random(12345);
        run.chaser_count = 1;
        // A marker standing still at (100, 100).
        marker.x = marker.last_x = marker.prior_x = 100.0f;
        marker.y = marker.last_y = marker.prior_y = 100.0f;
    }

    Chaser& first() { return chasers[1]; }

    void place_first(float x, float y, float sway, std::int8_t sway_dir, float speed) {
        first() = Chaser{};
        first().x = x;
        first().y = y;
        first().sway = sway;
        first().sway_dir = sway_dir;
        first().sway_min = static_cast<float>(-147.69);
        first().sway_max = static_cast<float>(147.69);
        first().speed = speed;
        first().jitter_seed = 0.5f;
    }
};

TEST_F(ChaserMotion, SwayReversesOnReaching148AndComesBack) {
    place_first(300.0f, 300.0f, 147.0f, 1, 0.5f);
    move_chasers(marker, chasers, run);
    EXPECT_EQ(first().sway, 148.0f);
    EXPECT_EQ(first().sway_dir, -1);
    move_chasers(marker, chasers, run);
    EXPECT_EQ(first().sway, 147.0f);
    EXPECT_EQ(first().sway_dir, -1);

    place_first(300.0f, 300.0f, -147.0f, -1, 0.5f);
    move_chasers(marker, chasers, run);
    EXPECT_EQ(first().sway, -148.0f);
    EXPECT_EQ(first().sway_dir, 1);
}

TEST_F(ChaserMotion, SwingIsATriangleWaveOf592Frames) {
    place_first(300.0f, 300.0f, 0.0f, 1, 0.5f);
    float highest = 0.0f;
    float lowest = 0.0f;
    for (int frame = 0; frame < 592; ++frame) {
        move_chasers(marker, chasers, run);
        highest = std::max(highest, first().sway);
        lowest = std::min(lowest, first().sway);
    }
    EXPECT_EQ(highest, 148.0f);
    EXPECT_EQ(lowest, -148.0f);
    EXPECT_EQ(first().sway, 0.0f);
    EXPECT_EQ(first().sway_dir, 1);
    // sway_offset is swing scale x sway: +-1.0020990 at the ends.
    first().sway = 147.0f;
    move_chasers(marker, chasers, run);
    EXPECT_NEAR(first().sway_offset, 1.0020990, 1e-7);
}

TEST_F(ChaserMotion, AStepAwayFromTheMarkerLargerThanTheGapBecomesTheGap) {
    // Half a pixel right of the marker, level on y, swinging away at full
    // strength: the x step points away (+0.75) and is longer than the gap.
    place_first(100.5f, 100.0f, -147.0f, -1, 0.75f);
    move_chasers(marker, chasers, run);
    EXPECT_EQ(first().x, static_cast<float>(0.75 * -0.5 + 100.5));  // 100.125
    EXPECT_EQ(first().y, 100.0f);  // level on y: no move
    EXPECT_EQ(first().last_x, 100.5f);
    EXPECT_EQ(first().last_y, 100.0f);
}

TEST_F(ChaserMotion, OnlyAStepLongerThanTheGapIsCut) {
    // Right of the still marker at (100, 100) and level on y, so the heading
    // is the float32 pi: cos -1, and the step on x is
    //   -sway_offset - ((240 - gap) / 480)^2,
    // with sway_offset = 0.0067709 x sway after this frame's swing step.
    // Sway 73: 0.49428 + 0.24792 (gap 1) or 0.24896 (gap 0.5), toward the
    // marker; sway -148: -1.00210 + the pull, away from it. Only a step longer
    // than the gap becomes the gap; the speed 0.5 halves the move.
    struct Case {
        float gap, sway;
        std::int8_t sway_dir;
        double expected_x;
    };
    const Case cases[] = {
        {1.0f, 72.0f, 1, 101.0 - 0.5 * 0.74220},    // toward, shorter than the gap: kept
        {0.5f, 72.0f, 1, 100.5 - 0.5 * 0.5},        // toward, longer: the gap
        {1.0f, -147.0f, -1, 101.0 + 0.5 * 0.75418}, // away, shorter than the gap: kept
        {0.5f, -147.0f, -1, 100.5 - 0.5 * 0.5},     // away, longer: the gap, toward
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gap " << c.gap << ", sway " << c.sway);
        place_first(100.0f + c.gap, 100.0f, c.sway, c.sway_dir, 0.5f);
        move_chasers(marker, chasers, run);
        EXPECT_NEAR(first().x, c.expected_x, 2e-5);
        EXPECT_EQ(first().y, 100.0f);
    }
}

TEST_F(ChaserMotion, NeverCrossesTheMarkersCoordinate) {
    for (int start = 0; start < 60; ++start) {
        place_first(100.0f + 0.05f * static_cast<float>(start), 100.0f - 0.03f * static_cast<float>(start),
                    static_cast<float>(start * 5 - 148), start % 2 == 0 ? 1 : -1, 0.99f);
        const bool right = first().x > marker.x;
        const bool below = first().y > marker.y;
        for (int frame = 0; frame < 50; ++frame) {
            move_chasers(marker, chasers, run);
            if (first().x != marker.x) {
                EXPECT_EQ(first().x > marker.x, right);
            }
            if (first().y != marker.y) {
                EXPECT_EQ(first().y > marker.y, below);
            }
        }
    }
}

TEST_F(ChaserMotion, PullFarOutsideTheArena) {
    // Level on y, 300 to the right, no swing this frame (sway goes -1 -> 0):
    // the step is the pull alone, ((240 - 300) / 480)^2 = 0.015625 toward
    // the marker, halved by the speed.
    place_first(400.0f, 100.0f, -1.0f, 1, 0.5f);
    move_chasers(marker, chasers, run);
    EXPECT_EQ(first().sway_offset, 0.0f);
    EXPECT_NEAR(first().x - 400.0, -0.5 * 0.015625, 1e-8);
    EXPECT_EQ(first().y, 100.0f);

    // At 480 the pull is as strong as when level: 0.25.
    place_first(580.0f, 100.0f, -1.0f, 1, 0.5f);
    move_chasers(marker, chasers, run);
    EXPECT_NEAR(first().x - 580.0, -0.5 * 0.25, 1e-6);
}

TEST_F(ChaserMotion, OnePursuitStepOffTheMarkersAxesWithTheMarkerMoving) {
    // Worked by hand from the pursuit's rules (float32 rounding with struct
    // packing in Python), with the generator's first two draws after seed 0,
    // 0x5481674D / 2^32 = 0.33009954099543393 and 0x543BDDA3 / 2^32 =
    // 0.32903847913257778 (tests/platform/random_expected.inc):
    //   marker (20, 60), moved from (18, 59.5); chaser (-0.25, -0.0625),
    //   sway 120 with sway_dir +1, speed 0.75.
    //   swing: sway 121; sway_offset = f32(0.0067709391 x 121) = 0.819283605
    //   aim: x 20.25 + r 2 0.5 = 20.5800991, y 60.0625 + r' 0.5 0.5 = 60.1447601
    //   heading: atan2 = 1.2411085109787376, stored 1.24110854
    //   cos 0.32374764879713513, sin 0.9461434668687021 of the stored heading
    //   swing steps (unstored cos, sin): 0.265241146, 0.775159836
    //   pull bases (240 - 20.25) / 480, (240 - 60.0625) / 480, squared
    //   0.20959230701842954 and 0.14052737536235643, times the stored cos
    //   0.323747635 and sin 0.946143448: steps 0.333096147, 0.908118904
    //   move: x = f32(0.75 x 0.333096147 - 0.25) = -0.000177890062,
    //         y = f32(0.75 x 0.908118904 - 0.0625) = 0.618589163
    // Near 0 the float32 x is fine enough to tell every other reading apart:
    // no lead (-0.00347117335), the heading not stored (-0.000177867711),
    // the stored cosine in the swing step (-0.000177912414), the unstored
    // one in the pull (-0.000177867711), the draws swapped (-0.000190339983).
    marker.x = 20.0f;
    marker.y = 60.0f;
    marker.last_x = 18.0f;
    marker.last_y = 59.5f;
    place_first(-0.25f, -0.0625f, 120.0f, 1, 0.75f);
    platform::seed_random(0);
    move_chasers(marker, chasers, run);
    EXPECT_EQ(first().sway, 121.0f);
    EXPECT_EQ(first().sway_offset, 0.819283605f);
    EXPECT_EQ(first().x, -0.000177890062f);
    EXPECT_EQ(first().y, 0.618589163f);
    EXPECT_EQ(first().last_x, -0.25f);
    EXPECT_EQ(first().last_y, -0.0625f);
}

TEST_F(ChaserMotion, TwoDrawsPerActiveChaserInIndexOrder) {
    run.chaser_count = 7;
    for (int i = 1; i <= 7; ++i) {
        chasers[static_cast<std::size_t>(i)].jitter_seed = 0.25f;
        chasers[static_cast<std::size_t>(i)].speed = 0.5f;
        chasers[static_cast<std::size_t>(i)].x = 50.0f;
        chasers[static_cast<std::size_t>(i)].sway_dir = 1;
        chasers[static_cast<std::size_t>(i)].sway_max = 147.69f;
        chasers[static_cast<std::size_t>(i)].sway_min = -147.69f;
    }
    chasers[8].x = 77.0f;  // beyond chaser_count: untouched
    platform::seed_random(99);
    move_chasers(marker, chasers, run);
    const double after_pursuit = platform::random_number(1.0f);
    platform::seed_random(99);
    for (int draw = 0; draw < 14; ++draw) {
        platform::random_number(1.0f);
    }
    EXPECT_EQ(after_pursuit, platform::random_number(1.0f));
    EXPECT_EQ(chasers[8].x, 77.0f);
    EXPECT_EQ(chasers[8].last_x, 0.0f);
}

struct ScatterCase {
    const char* name;
    float prior_x, last_x, x;  // the marker's last three places on x
    float expected_chaser_x;
};

TEST_F(ChaserMotion, ScatterAgainstTheMarkersTurn) {
    // Chaser at (110, 100), marker ending at (100 + something, 100): the
    // distance is measured to the marker's latest place.
    const ScatterCase cases[] = {
        // Moved (+1, 0) then (+1, 0): steady, nothing happens.
        {"steady", 98.0f, 99.0f, 100.0f, 110.0f},
        // Moved (-1, 0) then (+1, 0): thrown by its whole distance (10) toward -x.
        {"turned", 101.0f, 100.0f, 101.0f, 110.0f - 9.0f},
        // Still, then (+0.5, 0): quotient +1, thrown by its distance (9.5).
        {"started", 100.0f, 100.0f, 100.5f, 110.0f - 9.5f},
        // Moved (+1, 0) then (-1, 0): quotient -1, thrown by its distance
        // (11) toward +x.
        {"turned back", 99.0f, 100.0f, 99.0f, 110.0f + 11.0f},
        // Moved (+2, 0) then (-1, 0): (-2 - 1) / (2 + 1) = -1 as well.
        {"turned back slower", 98.0f, 100.0f, 99.0f, 110.0f + 11.0f},
        // Moved (+1, 0) then (+3, 0): (-1 + 3) / (1 + 3) = 0.5 of 6.
        {"sped up", 100.0f, 101.0f, 104.0f, 110.0f - 3.0f},
    };
    for (const ScatterCase& c : cases) {
        SCOPED_TRACE(c.name);
        marker.prior_x = c.prior_x;
        marker.last_x = c.last_x;
        marker.x = c.x;
        place_first(110.0f, 100.0f, 0.0f, 1, 0.5f);
        first().last_x = 1.0f;
        first().last_y = 2.0f;
        scatter_chasers(marker, chasers, run);
        EXPECT_EQ(first().x, c.expected_chaser_x);
        EXPECT_EQ(first().y, 100.0f);  // 0/0 on y: unchanged, not NaN
        EXPECT_EQ(first().last_x, 1.0f);
        EXPECT_EQ(first().last_y, 2.0f);
    }
}

TEST_F(ChaserMotion, ScatterOnYUsesTheSameDistance) {
    // Steady on x (+1, +1), turned on y (-1 then +1): the chaser, 3 right of
    // and 4 below the marker's latest place (100, 101), is 5 from it and is
    // thrown by those 5 toward -y; x stays.
    marker.prior_x = 98.0f;
    marker.last_x = 99.0f;
    marker.x = 100.0f;
    marker.prior_y = 101.0f;
    marker.last_y = 100.0f;
    marker.y = 101.0f;
    place_first(103.0f, 105.0f, 0.0f, 1, 0.5f);
    scatter_chasers(marker, chasers, run);
    EXPECT_EQ(first().x, 103.0f);
    EXPECT_EQ(first().y, 100.0f);
}

TEST_F(ChaserMotion, ScatterMovesTheWhiteChaserToo) {
    run.chaser_count = 3;
    marker.prior_x = 101.0f;
    marker.last_x = 100.0f;
    marker.x = 101.0f;
    for (int i = 1; i <= 4; ++i) {
        chasers[static_cast<std::size_t>(i)].x = 111.0f;
        chasers[static_cast<std::size_t>(i)].y = 100.0f;
    }
    scatter_chasers(marker, chasers, run);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(chasers[static_cast<std::size_t>(i)].x, 101.0f) << "chaser " << i;
    }
    EXPECT_EQ(chasers[4].x, 111.0f);
}

}  // namespace
