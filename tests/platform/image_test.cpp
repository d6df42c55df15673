// Off-screen images: Create image, Set pixel on an image, and Blit.
#include <limits>

#include "platform/internal/screen.h"  // to build an image of another pixel format
#include "platform/screen_fixture.h"

namespace loopchase_test {
namespace {

using platform::blit_image;

// A plain TEST without the PlatformScreen fixture, and the reset comes first, so no screen is open
// whatever an earlier test left behind.
TEST(PlatformImageBeforeOpening, CreateImageGivesNullBeforeTheScreenIsOpen) {
    platform::headless::reset();
    const OwnedImage image = make_image(160, 120, white);
    EXPECT_EQ(image, nullptr);
}

TEST_F(PlatformScreen, CreateImageGivesNullForSizesBelowOne) {
    struct Size {
        int width;
        int height;
    };
    // Zero and negative values are tried on each axis on its own, so a check of only one dimension
    // fails here. The lowest int is included because it cannot be negated within an int.
    for (const Size size : {Size{0, 10}, Size{10, 0}, Size{0, 0}, Size{-1, 10}, Size{10, -1},
                            Size{std::numeric_limits<int>::min(), 5}}) {
        EXPECT_EQ(make_image(size.width, size.height, white), nullptr)
            << size.width << " x " << size.height;
    }
    EXPECT_NE(make_image(1, 1, white), nullptr);
    EXPECT_NE(make_image(160, 120, white), nullptr);
}

// Black screen XOR image = the image itself, so a blit onto a cleared screen
// shows what the image holds.
TEST_F(PlatformScreen, CreatedImageIsFilledWithTheColourIn565) {
    // 0x12 keeps 5 bits (2), 0x34 keeps 6 bits (13) and 0x56 keeps 5 bits (10), which packs to
    // 0x1000 + 0x01A0 + 0x000A = 0x11AA.
    const OwnedImage image = make_image(3, 2, 0x00123456u);  // alpha ignored
    ASSERT_NE(image, nullptr);
    blit_image(10.0f, 20.0f, image.get());
    // The area read starts one pixel up and left of the blit and ends one pixel past it, so the
    // dark border shows that exactly 3 x 2 pixels were written.
    EXPECT_EQ(picture(9, 19, 5, 4, 0x11AA), fixture(R"(
.....
.###.
.###.
.....
)"));
}

TEST_F(PlatformScreen, SetPixelOnAnImageRoundsAndClipsToTheImage) {
    const OwnedImage image = make_image(4, 3, black);
    ASSERT_NE(image, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Point {
        float x;
        float y;
    };
    // The first four points round to the image's corners: (0, 0), (3, 0), (3, 2) and (0, 2). The
    // others must be dropped: -0.5 rounds to -1, 3.5 to column 4 and 2.5 to row 3, each one step
    // outside. Rows are stored end to end, so (4, 0) let through would light (0, 1), which the
    // picture expects dark.
    for (const Point p : {Point{0.0f, 0.0f}, Point{2.5f, 0.4f}, Point{3.49f, 2.49f},
                          Point{-0.4f, 1.5f}, Point{-0.5f, 1.0f}, Point{4.0f, 0.0f},
                          Point{3.5f, 1.0f}, Point{1.0f, -0.5f}, Point{1.0f, 2.5f},
                          Point{1.0f, 3.0f}, Point{nan, 1.0f}, Point{1.0f, nan},
                          Point{1.0e30f, 1.0f}, Point{-1.0e30f, 1.0f}}) {
        platform::set_pixel(image.get(), p.x, p.y, white);
    }
    blit_image(100.0f, 100.0f, image.get());
    EXPECT_EQ(picture(99, 99, 6, 5, white_565), fixture(R"(
......
.#..#.
......
.#..#.
......
)"));
    EXPECT_EQ(lit_pixel_count(), 4);
}

TEST_F(PlatformScreen, SetPixelOnAnImageLeavesTheScreenAlone) {
    const OwnedImage image = make_image(8, 8, black);
    ASSERT_NE(image, nullptr);
    platform::set_pixel(image.get(), 1.0f, 1.0f, white);
    // A null image must be ignored and not be taken to mean the screen.
    platform::set_pixel(nullptr, 1.0f, 1.0f, white);
    EXPECT_EQ(lit_pixel_count(), 0);
}

TEST_F(PlatformScreen, SetPixelOnAnImageHonoursUseCurrentColour) {
    const OwnedImage image = make_image(2, 1, black);
    ASSERT_NE(image, nullptr);
    // The foreground differs from the red passed below, so the two pixels tell which colour was
    // used: the flag gives green, and flags of 0 give the argument.
    platform::set_colour(green, black, platform::keep_background);
    platform::set_pixel(image.get(), 0.0f, 0.0f, red, platform::use_current_colour);
    platform::set_pixel(image.get(), 1.0f, 0.0f, red, 0);
    blit_image(0.0f, 0.0f, image.get());
    EXPECT_EQ(pixel(0, 0), green_565);
    EXPECT_EQ(pixel(1, 0), red_565);
}

// A 4 x 3 image: blue everywhere but a white pixel at (1, 1).
OwnedImage make_marked_image() {
    OwnedImage image = make_image(4, 3, blue);
    // ASSERT macros need a function returning void, so a failed creation is passed on as null and
    // each caller asserts on the result.
    if (image != nullptr) {
        platform::set_pixel(image.get(), 1.0f, 1.0f, white);
    }
    return image;
}

TEST_F(PlatformScreen, BlitCombinesByExclusiveOrAndASecondBlitRestores) {
    // The screen is filled with red first because over black an exclusive or looks the same as a
    // plain copy. Over red, a copy would leave blue where red ^ blue is expected.
    platform::draw_line_or_box(0.0f, 0.0f, 639.0f, 479.0f, red, 2, 0xFFFF);
    const OwnedImage image = make_marked_image();
    ASSERT_NE(image, nullptr);

    blit_image(50.0f, 60.0f, image.get());
    for (int y = 60; y < 63; ++y) {
        for (int x = 50; x < 54; ++x) {
            // The marked pixel (1, 1) of the image lands at (50 + 1, 60 + 1).
            const std::uint16_t expected =
                x == 51 && y == 61 ? (red_565 ^ white_565) : (red_565 ^ blue_565);
            EXPECT_EQ(pixel(x, y), expected) << x << ", " << y;
        }
    }
    // One neighbour beyond each side of the 4 x 3 image must still be plain red.
    EXPECT_EQ(pixel(49, 60), red_565);
    EXPECT_EQ(pixel(54, 60), red_565);
    EXPECT_EQ(pixel(50, 59), red_565);
    EXPECT_EQ(pixel(50, 63), red_565);

    // Since (s ^ p) ^ p = s, the same blit at the same place brings back what was there. The whole
    // screen is counted, so a stray write elsewhere would show as well.
    blit_image(50.0f, 60.0f, image.get());
    int not_red = 0;
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            not_red += pixel(x, y) != red_565 ? 1 : 0;
        }
    }
    EXPECT_EQ(not_red, 0);
}

// The text in shown is three rows of four characters, each row closed by a newline, and has to
// match the 4 x 3 area that the test reads from area_left and area_top. The area must lie wholly
// on the screen, while lit also accounts for pixels outside it.
struct BlitCase {
    float x;
    float y;
    const char* shown;  // the screen's corner or edge area after the blit
    int area_left;
    int area_top;
    int lit;            // lit pixels on the whole screen
};

// The marked image ('#' blue, '?' white) against each edge and corner, with
// the corner position rounded halves away from zero.
const BlitCase blit_cases[] = {
    {-2.0f, -1.0f, "##..\n##..\n....\n", 0, 0, 4},
    {-1.5f, -0.5f, "##..\n##..\n....\n", 0, 0, 4},  // rounds to (-2, -1)
    {-1.4f, -0.4f, "###.\n?##.\n###.\n", 0, 0, 9},  // rounds to (-1, 0)
    {638.0f, 478.0f, "....\n..##\n..#?\n", 636, 477, 4},
    {-3.0f, 478.0f, "....\n#...\n#...\n", 0, 477, 2},
    {637.0f, -2.0f, ".###\n....\n....\n", 636, 0, 3},
    {-4.0f, 100.0f, "....\n....\n....\n", 0, 99, 0},  // just off the left
    {640.0f, 100.0f, "....\n....\n....\n", 637, 99, 0},
    {100.0f, 480.0f, "....\n....\n....\n", 99, 477, 0},
    {100.0f, -3.0f, "....\n....\n....\n", 99, 0, 0},
    {1.0e9f, 1.0e9f, "....\n....\n....\n", 636, 477, 0},
    {-1.0e9f, -1.0e9f, "....\n....\n....\n", 0, 0, 0},
};

// For a blit at (-2, -1) only image columns 2 and 3 of rows 1 and 2 remain, four blue pixels, and
// the white one falls at (-1, 0), off the screen. At (638, 478) columns 0 and 1 of rows 0 and 1
// remain, so the white pixel lands on (639, 479).
TEST_F(PlatformScreen, BlitIsClippedAtTheScreenEdges) {
    const OwnedImage image = make_marked_image();
    ASSERT_NE(image, nullptr);
    for (const BlitCase& c : blit_cases) {
        SCOPED_TRACE(testing::Message() << "blit at (" << c.x << ", " << c.y << ")");
        // Without this the next blit would be combined with the pixels of the case before it.
        platform::clear_screen();
        blit_image(c.x, c.y, image.get());
        std::string shown;
        for (int y = c.area_top; y < c.area_top + 3; ++y) {
            for (int x = c.area_left; x < c.area_left + 4; ++x) {
                const std::uint16_t value = pixel(x, y);
                // A colour that is neither black, blue nor white becomes '!', which no expected
                // text contains, so a wrong value fails the comparison.
                shown += value == 0 ? '.' : value == blue_565 ? '#' : value == white_565 ? '?' : '!';
            }
            shown += '\n';
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(lit_pixel_count(), c.lit);
    }
}

TEST_F(PlatformScreen, BlitOfANullImageOrANaNPositionDrawsNothing) {
    const OwnedImage image = make_marked_image();
    ASSERT_NE(image, nullptr);
    blit_image(10.0f, 10.0f, nullptr);
    blit_image(std::numeric_limits<float>::quiet_NaN(), 10.0f, image.get());
    blit_image(10.0f, std::numeric_limits<float>::quiet_NaN(), image.get());
    EXPECT_EQ(lit_pixel_count(), 0);
}

TEST_F(PlatformScreen, BlitOfAnImageOfAnotherPixelFormatDrawsNothing) {
    // Filled in by hand because make_image takes no pixel format. The pixels are non-zero, so a
    // blit that went ahead despite the 32 bits per pixel would light the screen.
    platform::Image image;
    image.width = 2;
    image.height = 2;
    image.bits_per_pixel = 32;
    image.pixels.assign(4, 0xFFFF);
    blit_image(0.0f, 0.0f, &image);
    EXPECT_EQ(lit_pixel_count(), 0);
}

TEST_F(PlatformScreen, ImageLargerThanTheScreenIsClippedOnBothSides) {
    const OwnedImage image = make_image(700, 500, white);
    ASSERT_NE(image, nullptr);
    // The image spans x -30 to 669 and y -10 to 489, so it sticks out on all four sides and still
    // covers every screen pixel. The second blit must therefore turn all of them black again.
    blit_image(-30.0f, -10.0f, image.get());
    EXPECT_EQ(lit_pixel_count(), screen_width * screen_height);
    blit_image(-30.0f, -10.0f, image.get());
    EXPECT_EQ(lit_pixel_count(), 0);
}

}  // namespace
}  // namespace loopchase_test
