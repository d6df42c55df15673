// The painted spans (painter.h) as rectangles of the window, the two ways
// the picture sinks send them: gathered into a few rectangles, or one to
// each span for a clip list.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <SDL.h>

#include <vector>

#include "platform/sdl/painter.h"

namespace platform::sdl {

// Screen rows [first_y, last_y] and columns [from, to) gathered in one
// rectangle.
struct Gathered {
    int first_y = 0;
    int last_y = 0;
    int from = 0;
    int to = 0;
};

// The painted spans as rectangles of the window: spans of neighbouring rows
// share a rectangle when that sends fewer pixels than the cost of one more
// rectangle; none of no size. `open` is the caller's room to gather in.
void merge_painted_rows(const Painter& painter, std::vector<SDL_Rect>& rectangles,
                        std::vector<Gathered>& open);

// The painted spans as rectangles of the window, one to each span, for a
// clip list: top to bottom, each over rows of its own (a picture row shows
// one screen row); none of no size.
void list_painted_rows(const Painter& painter, std::vector<SDL_Rect>& rectangles);

}  // namespace platform::sdl
