// The painter of the window back end: the screen's changed pixels, where
// they differ from what was shown, painted with nearest-pixel scaling onto
// a canvas (a surface over the window's pixels), and listed as the spans
// of screen rows painted. It sends nothing: a picture sink (picture_sink.h)
// hands it the canvas and sends the spans.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/internal/screen.h"
#include "platform/sdl/placement.h"

namespace platform::sdl {

// Screen columns [from, to) of screen row y, painted.
struct Span {
    int y = 0;
    int from = 0;
    int to = 0;
};

struct Painter {
    // The canvas laid out for, and the picture's place on it.
    SDL_Surface* canvas = nullptr;
    int canvas_width = 0;
    int canvas_height = 0;
    Uint32 canvas_format = SDL_PIXELFORMAT_UNKNOWN;
    Placement picture;
    std::vector<Uint32> colour_of;          // canvas pixel of every 5-6-5 value
    std::vector<int> source_column;         // screen column of every picture column
    std::vector<int> first_picture_row;     // per screen row, and one past the last
    std::vector<int> first_picture_column;  // per screen column, and one past the last
    // The screen's pixels as they were painted: a row marked changed is
    // painted only where it differs from them.
    detail::PictureMemory shown;
    std::vector<Span> painted;  // by the last paint, row by row, left to right
};

// Whether the painter's layout is that of this canvas and screen.
bool is_laid_out_for(const Painter& painter, const SDL_Surface* canvas,
                     const detail::Screen& screen);

// Places the picture on the canvas, makes the colour table when the
// canvas's format is new, and paints the canvas black.
void lay_out(Painter& painter, SDL_Surface* canvas, const detail::Screen& screen);

// Paints the screen rows marked changed where they differ from what was
// painted before, looking only at their changed blocks (every row in full
// when `every_row`), onto the laid out canvas, listing the spans in
// `painted`. False, painting nothing, when the canvas cannot be locked.
bool paint_rows(Painter& painter, const detail::Screen& screen, bool every_row);

// Whether every marked block of the screen is as painted, so that a present
// would paint and send nothing (a pixel drawn and drawn back, as the title
// page's pointer marker standing still is); false before the first paint.
bool shows_marked_blocks(const Painter& painter, const detail::Screen& screen);

// The whole step a sink asks for: lays the painter out for the canvas when
// it is new to it (then `everything` becomes true) and paints the rows.
// False, painting nothing, when there is nothing to paint on or from.
bool paint_canvas(Painter& painter, SDL_Surface* canvas, const detail::Screen& screen,
                  bool& everything);

}  // namespace platform::sdl
