// The moving pictures: chasers, the marker and the cursor marker.
#include "play/play_field.h"

#include "game_fixture.h"

namespace {

using game_test::HeadlessTest;
using game_test::picture;
using game_test::pixel;
using game_test::rgb565;

// Checks what the drawing of the chasers, the marker and the cursor marker leaves on the screen,
// by reading pixels back. Chasers and the marker are erased at their last position and drawn at
// the current one, so the cases set both places by hand and move nothing. Coordinates are rounded
// to the nearest pixel. Expected colours pass through rgb565 because the screen is opened with 16
// bits per pixel.
constexpr std::uint32_t chaser_colour = 0xFFCD96CDu;
constexpr std::uint32_t other_chaser_colour = 0xFFCDF9CDu;

class PlayField : public HeadlessTest {
protected:
    ChaserArray chasers{};
    RunState run{};

    void set_chaser(int i, float last_x, float last_y, float x, float y, std::uint32_t colour) {
        Chaser& c = chasers[static_cast<std::size_t>(i)];
        c.last_x = last_x;
        c.last_y = last_y;
        c.x = x;
        c.y = y;
        c.colour = colour;
    }
};

TEST_F(PlayField, ChasersAreErasedAndDrawnWithTheHighestInWhite) {
    // The white pixels play the picture of the frame before; on a black screen a missing erase
    // would go unnoticed.
    platform::set_pixel(10.0f, 10.0f, 0xFFFFFFFFu);
    platform::set_pixel(20.0f, 10.0f, 0xFFFFFFFFu);
    set_chaser(1, 10.0f, 10.0f, 11.4f, 10.5f, chaser_colour);  // (11, 11): .5 rounds away
    set_chaser(2, 20.0f, 10.0f, 21.5f, 9.49f, other_chaser_colour);  // (22, 9)
    set_chaser(3, 30.0f, 30.0f, 30.0f, 30.0f, chaser_colour);  // inactive
    // This pixel must stay white: an inactive chaser is neither erased nor drawn in its own
    // colour.
    platform::set_pixel(30.0f, 30.0f, 0xFFFFFFFFu);
    run.chaser_count = 2;
    draw_chasers(chasers, run);
    EXPECT_EQ(pixel(10, 10), 0);
    EXPECT_EQ(pixel(20, 10), 0);
    EXPECT_EQ(pixel(11, 11), rgb565(chaser_colour));
    EXPECT_EQ(pixel(22, 9), rgb565(0xFFFFFFFFu));
    EXPECT_EQ(pixel(30, 30), rgb565(0xFFFFFFFFu)) << "chaser 3 is not active";
}

TEST_F(PlayField, EraseThenDrawPerChaser) {
    // Chaser 2's old pixel is where chaser 1 has just been drawn: it blanks
    // chaser 1 for the rest of the frame. Chaser 3 drawn on chaser 4's old
    // pixel is blanked too, and chaser 5 (the highest) shows white.
    set_chaser(1, 0.0f, 0.0f, 5.0f, 5.0f, chaser_colour);
    set_chaser(2, 5.0f, 5.0f, 6.0f, 5.0f, chaser_colour);
    set_chaser(3, 1.0f, 1.0f, 8.0f, 5.0f, other_chaser_colour);
    set_chaser(4, 8.0f, 5.0f, 9.0f, 5.0f, chaser_colour);
    // Chaser 5 lands on the pixel that chaser 4 has just taken, and being drawn later it covers
    // that colour with white.
    set_chaser(5, 2.0f, 2.0f, 9.0f, 5.0f, other_chaser_colour);
    run.chaser_count = 5;
    draw_chasers(chasers, run);
    EXPECT_EQ(pixel(5, 5), 0);
    EXPECT_EQ(pixel(6, 5), rgb565(chaser_colour));
    EXPECT_EQ(pixel(8, 5), 0);
    EXPECT_EQ(pixel(9, 5), rgb565(0xFFFFFFFFu));
}

TEST_F(PlayField, OneChaserIsWhiteAndAStillChaserStaysVisible) {
    // The old and the new place are the same pixel, so the erase has to come before the draw; the
    // other order would leave it black.
    set_chaser(1, 50.0f, 50.0f, 50.0f, 50.0f, chaser_colour);
    run.chaser_count = 1;
    draw_chasers(chasers, run);
    EXPECT_EQ(pixel(50, 50), rgb565(0xFFFFFFFFu));
    run.chaser_count = 2;
    set_chaser(2, 60.0f, 60.0f, 60.0f, 60.0f, chaser_colour);
    draw_chasers(chasers, run);
    EXPECT_EQ(pixel(50, 50), rgb565(chaser_colour)) << "no longer the highest";
}

TEST_F(PlayField, PositionsOffTheScreenDrawNothing) {
    set_chaser(1, -5.0f, 700.0f, -3.0f, 1000.0f, chaser_colour);
    // Column 640 is the first one off the screen. 1e30 is beyond the range of an int, where a
    // plain conversion is undefined in C++, so this chaser tests the range as well as the edges.
    set_chaser(2, 640.0f, 0.0f, 1e30f, -1e30f, chaser_colour);
    run.chaser_count = 2;
    draw_chasers(chasers, run);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            ASSERT_EQ(pixel(x, y), 0) << x << ", " << y;
        }
    }
}

TEST_F(PlayField, MarkerIsAPlusOfFivePixelsOverItsErasedOldPlace) {
    // On a filled white square the erased pixels of the old plus show up as dots.
    platform::draw_line_or_box(0.0f, 0.0f, 20.0f, 20.0f, 0xFFFFFFFFu, 2, 0xFFFF);
    Player player{};
    player.last_x = 5.0f;
    player.last_y = 5.0f;
    player.x = 12.5f;  // rounds to 13
    player.y = 6.4f;   // rounds to 6
    draw_marker(player);
    const std::vector<std::string> expected = {
        "##########",  // y = 3
        "#####.####",  // y = 4
        "####...###",  // y = 5
        "#####.####",  // y = 6
        "##########",  // y = 7
    };
    // The picture covers x from 0 to 9, so the new plus at 12 to 14 lies outside it and is checked
    // by colour below.
    EXPECT_EQ(picture(0, 3, 10, 5), expected);
    EXPECT_EQ(pixel(13, 6), rgb565(0xFFA0BEFAu));
    EXPECT_EQ(pixel(12, 6), rgb565(0xFFA0BEFAu));
    EXPECT_EQ(pixel(14, 6), rgb565(0xFFA0BEFAu));
    EXPECT_EQ(pixel(13, 5), rgb565(0xFFA0BEFAu));
    EXPECT_EQ(pixel(13, 7), rgb565(0xFFA0BEFAu));
    // Corners that keep the white ground show that a plus was drawn and not a box of 3 by 3.
    EXPECT_EQ(pixel(12, 5), rgb565(0xFFFFFFFFu));
    EXPECT_EQ(pixel(14, 7), rgb565(0xFFFFFFFFu));
}

TEST_F(PlayField, CursorMarkerIsFourPixelsAtDistanceThree) {
    Player player{};
    player.mouse_x = 10;
    player.mouse_y = 10;
    draw_cursor_marker(player, 0xFF64FA64u);
    const std::vector<std::string> expected = {
        "...#...",
        ".......",
        ".......",
        "#.....#",
        ".......",
        ".......",
        "...#...",
    };
    EXPECT_EQ(picture(7, 7, 7, 7), expected);
    EXPECT_EQ(pixel(13, 10), rgb565(0xFF64FA64u));
    // Drawing in colour 0 erases the cursor marker, which works only while mouse_x and mouse_y
    // still hold the place where it was drawn.
    draw_cursor_marker(player, 0);
    EXPECT_EQ(pixel(13, 10), 0);
    EXPECT_EQ(pixel(10, 7), 0);

    // No reading: all four pixels lie off the screen.
    player.mouse_x = player.mouse_y = -1;
    draw_cursor_marker(player, 0xFFFFFFFFu);
    // Around (-1, -1) the pixels are (2, -1), (-1, 2), (-4, -1) and (-1, -4). The two checked here
    // are where the first two would land if a negative coordinate were clamped to 0.
    EXPECT_EQ(pixel(2, 0), 0);
    EXPECT_EQ(pixel(0, 2), 0);
}

}  // namespace
