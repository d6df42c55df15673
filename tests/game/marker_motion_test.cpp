// The marker: speed law, creep, the button latch and the position history.
#include "play/marker_motion.h"

#include <cmath>

#include "game_fixture.h"

namespace {

using game_test::HeadlessTest;
using game_test::pointer_at;

// Drives move_marker with set pointer readings and checks the position, the button counter and the
// history that it leaves in the player record. Speed depends on the pointer's offset from the
// screen centre (320, 240), not on its distance from the marker, so a case may put the marker
// anywhere. Expected places come from after_move, which repeats the arithmetic of one frame so
// that floats can be compared exactly. The record carries the button counter and past positions
// from one call to the next, so cases of several frames depend on their order.
class MarkerMotion : public HeadlessTest {
protected:
    Player player{};
    const ScreenInfo screen = game_test::standard_screen();

    void SetUp() override {
        HeadlessTest::SetUp();
        player.x = player.last_x = 320.0f;
        player.y = player.last_y = 240.0f;
    }
};

// The move of one frame: coordinate <- 0.1 * step + coordinate, stored.
float after_move(float coordinate, float step) { return static_cast<float>(0.1 * step + coordinate); }

struct SpeedLawCase {
    int offset;
    float step;  // s as the game stores it, worked by hand from the speed law
};

TEST_F(MarkerMotion, SpeedLawOnBothAxesAndBothSigns) {
    // Within a band of 60 the step is a base plus the square root of the part of the band covered:
    // 15 gives sqrt(15 / 60) = 0.5, and 90 gives 1 + sqrt(30 / 60) = 1.7071. The bases are 0, 1, 3
    // and 6, and from 240 on the step stays at about 10.
    const SpeedLawCase cases[] = {
        {0, 0.0f},          {15, 0.5f},         {30, 0.70710683f},  {59, 0.9916317f},
        {60, 1.0002284f},   {90, 1.7071068f},   {119, 1.9916317f},  {120, 3.000323f},
        {179, 3.9916317f},  {180, 6.000396f},   {239, 6.991632f},   {240, 10.000457f},
        {300, 10.000457f},  {320, 10.000457f},
    };
    for (const SpeedLawCase& c : cases) {
        for (const int sign : {1, -1}) {
            const int offset = sign * c.offset;
            SCOPED_TRACE("offset " + std::to_string(offset));
            const float expected = static_cast<float>(sign) * after_move(0.0f, c.step);

            // Starting from 0 keeps the rounding of a large coordinate out of the result, so the
            // same expected value serves both axes and, with its sign turned, both directions.
            player.x = player.y = 0.0f;
            pointer_at(320 + offset, 240, 0);
            move_marker(player, screen);
            EXPECT_EQ(player.x, expected);
            EXPECT_EQ(player.y, 0.0f);

            // The screen is 480 high, so not every offset has a row to point at: -240 gives y = 0
            // and is tested, +240 gives y = 480 and is skipped.
            if (240 + offset >= 0 && 240 + offset < 480) {
                player.x = player.y = 0.0f;
                pointer_at(320, 240 + offset, 0);
                move_marker(player, screen);
                EXPECT_EQ(player.y, expected);
                EXPECT_EQ(player.x, 0.0f);
            }
        }
    }
}

TEST_F(MarkerMotion, FullSpeedTheFirstBandAndTheJumpAt120) {
    // Offset (300, 0): about +1.0000457 per frame, y untouched.
    pointer_at(620, 240, 0);
    move_marker(player, screen);
    EXPECT_EQ(player.x, after_move(320.0f, 10.000457f));
    // Near 320 neighbouring floats are about 0.00003 apart, so the stored move can be off by half
    // of that.
    EXPECT_NEAR(player.x - 320.0f, 1.0000457, 2e-5);
    EXPECT_EQ(player.y, 240.0f);

    // Offset (-60, 0): about -0.10002284 per frame.
    player.x = 320.0f;
    pointer_at(260, 240, 0);
    move_marker(player, screen);
    EXPECT_EQ(player.x, after_move(320.0f, -1.0002284f));

    // Offsets of 119 and 120 jump by about one unit.
    player.x = 0.0f;
    pointer_at(439, 240, 0);
    move_marker(player, screen);
    const float step_119 = player.x;
    player.x = 0.0f;
    pointer_at(440, 240, 0);
    move_marker(player, screen);
    // A move is a tenth of the step, so the difference is scaled back by 10: 3.000323 - 1.9916317
    // = 1.0086913.
    EXPECT_NEAR((player.x - step_119) * 10.0, 1.0086913, 1e-5);
}

TEST_F(MarkerMotion, PointerAtTheCentreWithoutButtonKeepsThePlace) {
    // The marker starts well away from the pointer: a law based on the distance between the two
    // would move it here.
    player.x = 100.25f;
    player.y = 50.5f;
    pointer_at(320, 240, 0);
    move_marker(player, screen);
    EXPECT_EQ(player.x, 100.25f);
    EXPECT_EQ(player.y, 50.5f);
}

TEST_F(MarkerMotion, RightButtonCreepsATenthTowardThePointer) {
    pointer_at(320, 240, 2);  // both offsets 0: heading 0, step (1, 0)
    move_marker(player, screen);
    EXPECT_EQ(player.x, static_cast<float>(0.1 * 1.0 + 320.0));
    EXPECT_EQ(player.y, 240.0f);

    // The creep is a tenth of a unit vector whatever the offset's size.
    player = Player{};
    // The offset is (300, 239), right and down, so both coordinates must grow from 0 while the
    // length of the move stays 0.1.
    pointer_at(620, 479, 2);
    move_marker(player, screen);
    const double length = std::hypot(static_cast<double>(player.x), static_cast<double>(player.y));
    EXPECT_NEAR(length, 0.1, 1e-7);
    EXPECT_GT(player.x, 0.0f);
    EXPECT_GT(player.y, 0.0f);
}

TEST_F(MarkerMotion, NoReadingDrivesTheMarkerUpAndLeftAtFullSpeed) {
    // Without a reading the pointer counts as (-1, -1), which gives offsets of -321 and -241. Both
    // are past 240, hence full speed on both axes.
    game_test::pointer_away();
    move_marker(player, screen);
    EXPECT_EQ(player.mouse_x, -1);
    EXPECT_EQ(player.mouse_y, -1);
    EXPECT_EQ(player.buttons, -1);
    EXPECT_EQ(player.x, after_move(320.0f, -10.000457f));
    EXPECT_EQ(player.y, after_move(240.0f, -10.000457f));
    EXPECT_EQ(player.scatter_flag, 0);
}

// The latch of the buttons, one row per (counter before, reading).
TEST_F(MarkerMotion, ButtonTimerTransitionTable) {
    enum class Motion { creep, law, none };
    struct Row {
        std::uint8_t before;
        int buttons;
        Motion motion;
        bool scatter;
        std::uint8_t after;
    };
    // Below 2 the counter lets the right button (2) creep and the left button (1) scatter, and the
    // left press sets it to 2. At 2 the left button moves the marker without a scatter and the
    // right button does not move it at all. Readings other than 1 and 2 lower the counter from 2
    // to 1, or clear it from 0 or 1, and either way the next left press scatters again.
    const Row rows[] = {
        {0, 2, Motion::creep, false, 1}, {1, 2, Motion::creep, false, 1},
        {0, 1, Motion::law, true, 2},    {1, 1, Motion::law, true, 2},
        {0, 0, Motion::law, false, 0},   {1, 0, Motion::law, false, 0},
        {0, 3, Motion::law, false, 0},   {1, 4, Motion::law, false, 0},
        {2, 2, Motion::none, false, 2},  {2, 1, Motion::law, false, 2},
        {2, 0, Motion::law, false, 1},   {2, 3, Motion::law, false, 1},
        {2, 4, Motion::law, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("counter " + std::to_string(row.before) + ", buttons " + std::to_string(row.buttons));
        player = Player{};
        player.x = player.last_x = 320.0f;
        player.y = player.last_y = 240.0f;
        player.button_timer = row.before;
        pointer_at(500, 240, row.buttons);  // offset 180: the law gives 0.6 a frame, the creep 0.1
        move_marker(player, screen);
        const float expected_x = row.motion == Motion::creep ? after_move(320.0f, 1.0f)
                                 : row.motion == Motion::law ? after_move(320.0f, 6.000396f)
                                                             : 320.0f;
        EXPECT_EQ(player.x, expected_x);
        EXPECT_EQ(player.scatter_flag, row.scatter ? -1 : 0);
        EXPECT_EQ(player.button_timer, row.after);
    }
}

TEST_F(MarkerMotion, LeftButtonScattersOncePerPress) {
    // The counter after each frame is 2, 2, 2, 2, 1, 2, 2. A scatter comes only where it was below
    // 2 before a left reading, at frames 0 and 5, so a single released frame is enough to arm the
    // button again.
    const int readings[] = {1, 1, 1, 1, 0, 1, 1};
    const bool expected_scatter[] = {true, false, false, false, false, true, false};
    for (std::size_t i = 0; i < std::size(readings); ++i) {
        pointer_at(320, 240, readings[i]);
        move_marker(player, screen);
        EXPECT_EQ(player.scatter_flag == -1, expected_scatter[i]) << "frame " << i;
        player.scatter_flag = 0;  // the run loop clears it after the scatter
    }
}

TEST_F(MarkerMotion, RightButtonRightAfterALeftPressHoldsTheMarkerStill) {
    // The left press at the centre moves nothing but sets the counter to 2. A right reading leaves
    // it at 2, so the marker stays held for as long as the right button is the one reported.
    pointer_at(320, 240, 1);
    move_marker(player, screen);
    for (int frame = 0; frame < 5; ++frame) {
        pointer_at(400, 300, 2);
        move_marker(player, screen);
        EXPECT_EQ(player.x, 320.0f);
        EXPECT_EQ(player.y, 240.0f);
    }
}

TEST_F(MarkerMotion, HistoryKeepsTheLastTwoPositions) {
    pointer_at(620, 0, 0);  // full speed right and up
    move_marker(player, screen);
    const float first_x = player.x;
    const float first_y = player.y;
    // Each call shifts the last position into prior and the current one into last before it moves.
    // After two calls prior therefore holds the starting place and last the place after the first
    // move.
    move_marker(player, screen);
    EXPECT_EQ(player.prior_x, 320.0f);
    EXPECT_EQ(player.last_x, first_x);
    EXPECT_EQ(player.prior_y, 240.0f);
    EXPECT_EQ(player.last_y, first_y);
    EXPECT_EQ(player.x, after_move(first_x, 10.000457f));
    EXPECT_EQ(player.y, after_move(first_y, -10.000457f));
}

}  // namespace
