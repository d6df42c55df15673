// Where the screen's picture lies in the window: its placement, and the
// screen pixel under a window position and back.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

namespace platform::sdl {

struct Placement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The picture scaled by the largest whole number that fits, so that every
// screen pixel becomes a block of the same size; in a window smaller than
// the screen, the largest picture of the screen's aspect that fits.
// Centred, the rest black.
Placement place_picture(int window_width, int window_height, int screen_width, int screen_height);

// The largest whole multiple of the screen that fits a display's usable
// area comfortably (with room for the window's frame); at least 1.
int comfortable_multiple(int usable_width, int usable_height, int screen_width, int screen_height);

// The screen pixel under a window position, clamped to the screen (the
// black bars read as the nearest edge).
int screen_position(int window_position, int picture_start, int picture_size, int screen_size);

// The window position at the middle of a screen pixel's block.
int window_position(int screen_pos, int picture_start, int picture_size, int screen_size);

}  // namespace platform::sdl
