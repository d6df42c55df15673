// Where the window shows the screen's picture: scaled by the largest whole
// number that fits, centred on black, and as large as fits in a window
// smaller than the screen; and the window's comfortable whole multiple.
#include <gtest/gtest.h>

#include "platform/sdl/placement.h"

namespace loopchase_test {
namespace {

struct PlaceCase {
    int window_width;
    int window_height;
    int x, y, width, height;  // the picture, worked out by hand
};

TEST(WindowPlacement, LargestWholeScaleThatFitsCentredOnBlack) {
    const PlaceCase cases[] = {
        {640, 480, 0, 0, 640, 480},
        {1280, 960, 0, 0, 1280, 960},
        {1279, 960, 319, 240, 640, 480},   // a pixel short of twice: once
        {1000, 700, 180, 110, 640, 480},
        {1920, 1080, 320, 60, 1280, 960},  // the height allows 2, the width 3
        {2000, 1440, 40, 0, 1920, 1440},
        {320, 240, 0, 0, 320, 240},        // smaller than the screen: as large as fits
        {400, 240, 40, 0, 320, 240},
    };
    for (const PlaceCase& c : cases) {
        const platform::sdl::Placement p =
            platform::sdl::place_picture(c.window_width, c.window_height, 640, 480);
        EXPECT_EQ(p.x, c.x) << c.window_width << " x " << c.window_height;
        EXPECT_EQ(p.y, c.y) << c.window_width << " x " << c.window_height;
        EXPECT_EQ(p.width, c.width) << c.window_width << " x " << c.window_height;
        EXPECT_EQ(p.height, c.height) << c.window_width << " x " << c.window_height;
    }
}

// Nine tenths of the usable area, whole multiples, at least one.
TEST(WindowPlacement, TheWindowOpensAtAComfortableWholeMultiple) {
    struct {
        int usable_width, usable_height, multiple;
    } const cases[] = {
        {1920, 1080, 2},  // 1728 x 972 hold 1280 x 960
        {1920, 1050, 1},  // 945 rows do not hold 960
        {1280, 960, 1},
        {3840, 2160, 4},  // 1944 rows hold four times 480
        {600, 400, 1},    // not even once: still the screen's size
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::sdl::comfortable_multiple(c.usable_width, c.usable_height, 640, 480),
                  c.multiple)
            << c.usable_width << " x " << c.usable_height;
    }
}

}  // namespace
}  // namespace loopchase_test
