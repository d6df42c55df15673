// Contact, escape and the ring.
#include "play/contact_escape_ring.h"

#include <cmath>

#include "game_fixture.h"

namespace {

using game_test::HeadlessTest;
using game_test::rgb565;

// Checks the capture test, the arena-edge test and the ring's life against cases worked by hand.
// The first two are plain calls that return -1 for a hit and 0 for none. The ring cases go through
// update_ring, which places a ring when ring_state is 0 and lets the marker collect one when it is
// -1, and their results are read from the run and player records and from screen pixels. Both
// fixtures start each test on a reset headless platform and take their settings from the game's
// own rule constants. Cases that depend on a random place seed the generator first.
class Contact : public HeadlessTest {
protected:
    ChaserArray chasers{};
    RunState run{};
    const GameSettings settings = game_test::settings_for(mode_escape);
};

TEST_F(Contact, ThresholdsAroundTheMarker) {
    struct Case {
        float x, y;
        std::int8_t expected;
    };
    // The diagonal rows tell a distance test from a test of each axis alone: at (321.5, 241.5)
    // both offsets are 1.5, inside the box, but the distance is about 2.12, over 1.9, so there is
    // no contact.
    const Case cases[] = {
        {321.85f, 240.0f, -1},     // 1.85 < 1.0 + 0.9f = 1.8999999761581421
        {321.875f, 240.0f, -1},
        {321.90625f, 240.0f, 0},   // inside the box, beyond the distance
        {321.95f, 240.0f, 0},
        {320.0f, 238.15f, -1},     // the same on y, above the marker
        {320.0f, 238.05f, 0},
        {320.0f, 242.0f, 0},       // 2.0 is not below 2.0
        {320.0f, 238.0f, 0},
        {318.125f, 240.0f, -1},
        {321.0f, 241.0f, -1},      // sqrt 2
        {321.5f, 241.5f, 0},       // sqrt 4.5
        {320.0f, 240.0f, -1},
    };
    // With a count of 2 only chaser 1 can capture, so each result depends on the one chaser that
    // the loop moves.
    run.chaser_count = 2;
    for (const Case& c : cases) {
        chasers[1].x = c.x;
        chasers[1].y = c.y;
        EXPECT_EQ(test_contact(320.0f, 240.0f, chasers, run, settings), c.expected)
            << "chaser at (" << c.x << ", " << c.y << ")";
    }
}

TEST_F(Contact, ExactlyTheContactDistanceIsNoContact) {
    // 1.0 + 0.9f = 1.89999997615814208984375 is itself a float32: a chaser
    // that far from a marker at the origin is not within it.
    run.chaser_count = 2;
    // Chaser 2 is left at the origin, right on the marker. The expected 0 holds only because the
    // highest active chaser is passed over.
    chasers[1].x = 1.89999997615814208984375f;
    chasers[1].y = 0.0f;
    EXPECT_EQ(test_contact(0.0f, 0.0f, chasers, run, settings), 0);
    // One float step toward zero is the smallest change that brings the chaser inside, so the two
    // checks pin the comparison as strict.
    chasers[1].x = std::nextafter(chasers[1].x, 0.0f);
    EXPECT_EQ(test_contact(0.0f, 0.0f, chasers, run, settings), -1);
}

TEST_F(Contact, TheHighestActiveChaserNeverCaptures) {
    // All three chasers sit on the marker, so the chaser count alone decides whether one of them
    // can capture.
    for (int i = 1; i <= 3; ++i) {
        chasers[static_cast<std::size_t>(i)].x = 320.0f;
        chasers[static_cast<std::size_t>(i)].y = 240.0f;
    }
    run.chaser_count = 1;  // MAXRUN at its start: nobody can capture
    EXPECT_EQ(test_contact(320.0f, 240.0f, chasers, run, settings), 0);
    // Chaser 1 far off, chaser 2 on the marker but the white one.
    chasers[1].x = 10.0f;
    run.chaser_count = 2;
    EXPECT_EQ(test_contact(320.0f, 240.0f, chasers, run, settings), 0);
    run.chaser_count = 3;  // now chaser 2 can capture
    EXPECT_EQ(test_contact(320.0f, 240.0f, chasers, run, settings), -1);
}

TEST(Escape, TheArenaEdgeIsStillInside) {
    struct Case {
        float x, y;
        std::int8_t expected;
    };
    // The arena has radius 240 around (320, 240). The points at 560 and 80 are exactly 240 away
    // and count as inside, while a sixteenth of a pixel more is an escape.
    const Case cases[] = {
        {560.0f, 240.0f, 0},  {560.0625f, 240.0f, -1}, {80.0f, 240.0f, 0},
        {79.9375f, 240.0f, -1}, {320.0f, 0.0f, 0},     {320.0f, 480.0625f, -1},
        {320.0f, 240.0f, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test_escape(c.x, c.y, 320, 240), c.expected) << c.x << ", " << c.y;
    }
}

class Ring : public HeadlessTest {
protected:
    Player player{};
    RunState run{};
    const ScreenInfo screen = game_test::standard_screen();

    void SetUp() override {
        HeadlessTest::SetUp();
        // The radius is a rule constant kept in the run record, so the zeroed RunState above would
        // leave it at 0.
        run.ring_radius = game_test::start_up_ring_radius();
        run.chaser_count = 5;
        player.x = 320.0f;
        player.y = 240.0f;
    }

    // Puts a ring on the field in the record only: nothing is drawn on the screen and no random
    // number is used.
    void ring_at(int x, int y) {
        run.ring_state = -1;
        run.ring_x = x;
        run.ring_y = y;
    }
};

TEST_F(Ring, PickUpDistanceIsBelowEight) {
    struct Case {
        float x, y;
        bool collected;
    };
    // The distance is measured in a straight line: (405, 305) is about 7.07 away and collected,
    // while (406, 306) is about 8.49 away and not, though it is only 6 off on each axis.
    const Case cases[] = {
        {408.0f, 300.0f, false}, {407.99997f, 300.0f, true}, {400.0f, 292.0f, false},
        {400.0f, 293.0f, true},  {405.0f, 305.0f, true},     {406.0f, 306.0f, false},
    };
    for (const Case& c : cases) {
        // A collection changes ring_state, so the ring is put back for every row.
        ring_at(400, 300);
        player.carried = 0;
        player.x = c.x;
        player.y = c.y;
        update_ring(player, run, screen, game_test::settings_for(mode_maxrun));
        EXPECT_EQ(player.carried, c.collected ? 1 : 0) << c.x << ", " << c.y;
    }
}

TEST_F(Ring, CollectionByMode) {
    struct Case {
        std::uint8_t mode;
        std::int8_t ring_state_after;
        std::int32_t chaser_count_after;
    };
    // After a collection ESCAPE goes to -2, which rules out a further ring, while the other two
    // modes return to 0 and so ask for a new one. SURVIVAL is the mode that adds no chaser.
    const Case cases[] = {{mode_escape, -2, 6}, {mode_survival, 0, 5}, {mode_maxrun, 0, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        run.chaser_count = 5;
        player.carried = 2;
        ring_at(400, 300);
        player.x = 400.0f;
        player.y = 300.0f;
        // ring_at leaves the screen alone, so the outline is drawn here. Without it the erasure
        // checks below would pass on a screen that was black all along.
        platform::draw_circle(400.0f, 300.0f, 7.0f, 0xFFE1E196u, 0.0f, 0.0f, 6.2831859f, 0, 0);
        update_ring(player, run, screen, game_test::settings_for(c.mode));
        EXPECT_EQ(run.ring_state, c.ring_state_after);
        EXPECT_EQ(player.carried, 3);
        EXPECT_EQ(run.chaser_count, c.chaser_count_after);
        EXPECT_EQ(game_test::pixel(407, 300), 0) << "the outline is erased";
        EXPECT_EQ(game_test::pixel(400, 293), 0);
    }
}

TEST_F(Ring, NoNewRingAfterTheEscapeRingWasTaken) {
    run.ring_state = -2;
    platform::seed_random(5);
    update_ring(player, run, screen, game_test::settings_for(mode_escape));
    EXPECT_EQ(run.ring_state, -2);
    // The first number of the seed is kept as a reference. Had update_ring used even one draw, the
    // number read after it would be the second of the sequence.
    platform::seed_random(5);
    const double first = platform::random_number(1.0f);
    platform::seed_random(5);
    update_ring(player, run, screen, game_test::settings_for(mode_escape));
    EXPECT_EQ(platform::random_number(1.0f), first) << "no draw was made";
}

TEST_F(Ring, ChaserCountStaysAtThreeHundred) {
    // A ring in MAXRUN normally adds a chaser. At 300 the count stops growing, but the ring is
    // still credited to the player.
    run.chaser_count = 300;
    ring_at(400, 300);
    player.x = 400.0f;
    player.y = 300.0f;
    update_ring(player, run, screen, game_test::settings_for(mode_maxrun));
    EXPECT_EQ(run.chaser_count, 300);
    EXPECT_EQ(player.carried, 1);
}

// Ring places worked by hand from the first draws of seed 0 (from the
// independent reference, tests/platform/random_expected.inc):
//   draws 0x5481674D, 0x543BDDA3: angle float32(0.3300995 x 6.283185307) =
//     2.0740767, dist float32(0.3290385 x 240 - 24) = 54.969234, so the
//     centre is (320 - sin(angle) x dist, 240 - cos(angle) x dist) =
//     (271.847, 266.512), taken to (272, 267);
//   draws 0x8850CA87, 0xC28BC0BC: angle 3.3456879, dist 158.38680, centre
//     (352.102, 395.099), taken to (352, 395).
TEST_F(Ring, PlacedFromTwoDrawsAngleFirst) {
    struct Case {
        const char* what;
        float marker_x, marker_y;
        int ring_x, ring_y;
    };
    const Case cases[] = {
        {"far from the marker: the first place", 0.0f, 0.0f, 272, 267},
        {"8 from the marker: the first place", 264.0f, 267.0f, 272, 267},
        {"on the marker: drawn again", 272.0f, 267.0f, 352, 395},
        {"exactly 7 from the marker is not beyond it: drawn again", 272.0f, 260.0f, 352, 395},
        {"7.5 from the marker: the first place", 272.0f, 259.5f, 272, 267},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::seed_random(0);
        platform::clear_screen();
        player.x = c.marker_x;
        player.y = c.marker_y;
        run.ring_state = 0;
        update_ring(player, run, screen, game_test::settings_for(mode_survival));
        // At 7.5 from the marker the ring is also collected within the same call, so only its
        // place is checked here; ring_x and ring_y keep it.
        EXPECT_EQ(run.ring_x, c.ring_x);
        EXPECT_EQ(run.ring_y, c.ring_y);
    }
}

TEST_F(Ring, APlacedRingIsDrawnInItsColour) {
    platform::seed_random(0);
    player.x = 0.0f;
    player.y = 0.0f;
    run.ring_state = 0;
    update_ring(player, run, screen, game_test::settings_for(mode_escape));
    EXPECT_EQ(run.ring_state, -1);
    EXPECT_EQ(player.carried, 0);
    // The outline of radius 7 around (272, 267); its centre stays black.
    EXPECT_EQ(game_test::pixel(279, 267), rgb565(0xFFE1E196u));
    EXPECT_EQ(game_test::pixel(265, 267), rgb565(0xFFE1E196u));
    EXPECT_EQ(game_test::pixel(272, 260), rgb565(0xFFE1E196u));
    EXPECT_EQ(game_test::pixel(272, 274), rgb565(0xFFE1E196u));
    EXPECT_EQ(game_test::pixel(272, 267), 0);
}

TEST_F(Ring, PlacesLieWithinTheArena) {
    // dist runs from -24 to 216: no ring centre lies farther out.
    for (int seed = 0; seed < 200; ++seed) {
        // The marker at (0, 0) is 400 from the arena centre, so a ring at most 216 from that
        // centre is neither drawn again nor collected, and the state stays -1.
        platform::seed_random(seed);
        player.x = 0.0f;
        player.y = 0.0f;
        run.ring_state = 0;
        update_ring(player, run, screen, game_test::settings_for(mode_survival));
        ASSERT_EQ(run.ring_state, -1);
        EXPECT_LE(std::hypot(run.ring_x - 320.0, run.ring_y - 240.0), 216.5) << "seed " << seed;
    }
}

TEST_F(Ring, ARingPlacedBetweenSevenAndEightFromTheMarkerIsTakenAtOnce) {
    platform::seed_random(0);  // the first place is (272, 267)
    player.x = 272.0f;
    player.y = 259.5f;
    run.ring_state = 0;
    run.chaser_count = 5;
    // The two limits overlap: 7.5 is beyond 7, so the place is accepted, and below 8, so the new
    // ring is collected before the call returns.
    update_ring(player, run, screen, game_test::settings_for(mode_maxrun));
    EXPECT_EQ(run.ring_x, 272);
    EXPECT_EQ(player.carried, 1);
    EXPECT_EQ(run.ring_state, 0);
    EXPECT_EQ(run.chaser_count, 6);
    EXPECT_EQ(game_test::pixel(279, 267), 0) << "drawn and erased in the same call";
}

}  // namespace
