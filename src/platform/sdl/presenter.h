// The presenter of the window back end: where the picture lies in the
// window, the colour of every 5-6-5 value on the window surface, and the
// changed stretches of the screen's rows painted there and gathered into
// rectangles to send, or listed one by one to clip a single send to.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <SDL.h>

#include <vector>

#include "platform/internal/screen.h"

namespace platform::sdl {

struct Placement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The largest picture of the screen's aspect that fits; a whole-number scale
// instead when one still fills three quarters of that, so that every screen
// pixel becomes a block of the same size. Centred, the rest black.
Placement place_picture(int window_width, int window_height, int screen_width, int screen_height);

// The screen pixel under a window position, clamped to the screen (the
// black bars read as the nearest edge).
int screen_position(int window_position, int picture_start, int picture_size, int screen_size);

// The window position at the middle of a screen pixel's block.
int window_position(int screen_pos, int picture_start, int picture_size, int screen_size);

// Screen columns [from, to) of screen row y, painted.
struct Span {
    int y = 0;
    int from = 0;
    int to = 0;
};

// Screen rows [first_y, last_y] and columns [from, to) gathered in one
// rectangle.
struct Gathered {
    int first_y = 0;
    int last_y = 0;
    int from = 0;
    int to = 0;
};

struct Presenter {
    SDL_Surface* surface = nullptr;
    int surface_width = 0;
    int surface_height = 0;
    Uint32 surface_format = SDL_PIXELFORMAT_UNKNOWN;
    Placement picture;
    std::vector<Uint32> colour_of;       // surface pixel of every 5-6-5 value
    std::vector<int> source_column;      // screen column of every picture column
    std::vector<int> first_picture_row;     // per screen row, and one past the last
    std::vector<int> first_picture_column;  // per screen column, and one past the last
    // The screen's pixels as they were painted: a row marked changed is
    // painted only where it differs from them.
    std::vector<std::uint16_t> shown;
    std::vector<Span> painted;  // by the last paint, row by row, left to right
    int painted_rows = 0;       // rows with a span painted
    std::vector<Gathered> gathering;  // merge_painted_rows's own
    std::vector<SDL_Rect> rectangles;
};

// Whether the presenter's layout is that of this surface and screen.
bool is_laid_out_for(const Presenter& presenter, const SDL_Surface* surface,
                     const detail::Screen& screen);

// Places the picture on the surface, makes the colour table when the
// surface's format is new, and paints the surface black.
void lay_out(Presenter& presenter, SDL_Surface* surface, const detail::Screen& screen);

// Paints the screen rows marked changed where they differ from what was
// painted before, looking only at their changed columns (every row in full
// when `every_row`), onto the laid out
// surface, listing the spans in `painted`. False, painting nothing, when the
// surface cannot be locked.
bool paint_rows(Presenter& presenter, const detail::Screen& screen, bool every_row);

// The painted spans as rectangles of the window: spans of neighbouring rows
// share a rectangle when that sends fewer pixels than the cost of one more
// rectangle; none of no size.
void merge_painted_rows(Presenter& presenter);

// The painted spans as rectangles of the window, one to each span, for a
// clip list: top to bottom, each over rows of its own (a picture row shows
// one screen row); none of no size.
void list_painted_rows(Presenter& presenter);

}  // namespace platform::sdl
