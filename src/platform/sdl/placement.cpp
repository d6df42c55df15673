// Where the screen's picture lies in the window.
#include "platform/sdl/placement.h"

#include <algorithm>
#include <cmath>

namespace platform::sdl {

// Works out window geometry in whole pixels and keeps no state: a starting multiple for the
// window, the picture's place in it, and the conversions between window and screen positions. The
// conversions take one axis at a time, x with width or y with height, from the placement computed
// here. They divide by the picture or screen size, so neither may be zero.
int comfortable_multiple(int usable_width, int usable_height, int screen_width, int screen_height) {
    if (screen_width <= 0 || screen_height <= 0) {
        return 1;
    }
    // Nine tenths of the usable area leave room for the window's frame.
    const long long width = static_cast<long long>(usable_width) * 9 / 10;
    const long long height = static_cast<long long>(usable_height) * 9 / 10;
    // For 1920x1080 and a 320x200 screen, 1728 / 320 gives 5 and 972 / 200 gives 4, so the result
    // is 4.
    return static_cast<int>(std::max(1LL, std::min(width / screen_width, height / screen_height)));
}

Placement place_picture(int window_width, int window_height, int screen_width, int screen_height) {
    Placement picture;
    if (window_width <= 0 || window_height <= 0 || screen_width <= 0 || screen_height <= 0) {
        // An empty placement, all zeros.
        return picture;
    }
    const double fit = std::min(static_cast<double>(window_width) / screen_width,
                                static_cast<double>(window_height) / screen_height);
    const double whole = std::floor(fit);
    // A 1000x700 window fits 320x200 3.125 times, so the picture is 960x600 at (20, 50).
    if (whole >= 1.0) {
        picture.width = screen_width * static_cast<int>(whole);
        picture.height = screen_height * static_cast<int>(whole);
    } else if (static_cast<long long>(window_width) * screen_height <=
               static_cast<long long>(window_height) * screen_width) {
        // Width is the tighter side: a 200x150 window gives 200x125.
        picture.width = window_width;
        picture.height =
            static_cast<int>(static_cast<long long>(window_width) * screen_height / screen_width);
    } else {
        picture.height = window_height;
        picture.width =
            static_cast<int>(static_cast<long long>(window_height) * screen_width / screen_height);
    }
    // Rounding down can reach 0 in a very narrow window.
    picture.width = std::max(picture.width, 1);
    picture.height = std::max(picture.height, 1);
    picture.x = (window_width - picture.width) / 2;
    picture.y = (window_height - picture.height) / 2;
    return picture;
}

int screen_position(int window_position, int picture_start, int picture_size, int screen_size) {
    const long long offset = static_cast<long long>(window_position) - picture_start;
    // With start 20 and size 960 for 320 pixels, position 25 gives 5 * 320 / 960 = 1.
    const long long position = offset < 0 ? -1 : offset * screen_size / picture_size;
    return static_cast<int>(std::clamp<long long>(position, 0, screen_size - 1));
}

int window_position(int screen_pos, int picture_start, int picture_size, int screen_size) {
    // Doubling keeps the half pixel in integers: pixel 1 in that picture gives 20 + 3 * 960 / 640
    // = 24, which converts back to 1.
    return picture_start +
           static_cast<int>((2LL * screen_pos + 1) * picture_size / (2LL * screen_size));
}

}  // namespace platform::sdl
