// The painted spans as rectangles of the window.
#include "platform/sdl/span_rectangles.h"

#include <algorithm>

namespace platform::sdl {
namespace {

// A rectangle sent costs the X server about as much as this many pixels
// more (measured on Xvfb): the changed stretches of rows share one when that
// adds fewer pixels.
constexpr int rectangle_cost_pixels = 1500;

long long area(int first_y, int last_y, int from, int to) {
    return static_cast<long long>(last_y - first_y + 1) * (to - from);
}

// Whether the span joins the rectangle: together they cover no more than a
// rectangle costs beyond the two alone.
bool joins(const Gathered& g, const Span& span) {
    const long long together =
        area(g.first_y, span.y, std::min(g.from, span.from), std::max(g.to, span.to));
    return together - area(g.first_y, g.last_y, g.from, g.to) - (span.to - span.from) <=
           rectangle_cost_pixels;
}

SDL_Rect picture_rectangle(const Painter& painter, const Gathered& g) {
    const int row_from = painter.first_picture_row[static_cast<std::size_t>(g.first_y)];
    const int row_to = painter.first_picture_row[static_cast<std::size_t>(g.last_y) + 1];
    const int column_from = painter.first_picture_column[static_cast<std::size_t>(g.from)];
    const int column_to = painter.first_picture_column[static_cast<std::size_t>(g.to)];
    return {painter.picture.x + column_from, painter.picture.y + row_from,
            column_to - column_from, row_to - row_from};
}

void add_rectangle(const Painter& painter, const Gathered& g, std::vector<SDL_Rect>& rectangles) {
    const SDL_Rect rectangle = picture_rectangle(painter, g);
    if (rectangle.w > 0 && rectangle.h > 0) {
        rectangles.push_back(rectangle);
    }
}

}  // namespace

void merge_painted_rows(const Painter& painter, std::vector<SDL_Rect>& rectangles,
                        std::vector<Gathered>& open) {
    rectangles.clear();
    open.clear();
    for (const Span& span : painter.painted) {
        // Rectangles that no later span can join any more are finished.
        std::erase_if(open, [&](const Gathered& g) {
            const bool finished = static_cast<long long>(span.y - g.last_y - 1) * (g.to - g.from) >
                                  rectangle_cost_pixels;
            if (finished) {
                add_rectangle(painter, g, rectangles);
            }
            return finished;
        });
        const auto joined =
            std::find_if(open.begin(), open.end(), [&](const Gathered& g) { return joins(g, span); });
        if (joined == open.end()) {
            open.push_back({span.y, span.y, span.from, span.to});
            continue;
        }
        joined->last_y = span.y;
        joined->from = std::min(joined->from, span.from);
        joined->to = std::max(joined->to, span.to);
    }
    for (const Gathered& g : open) {
        add_rectangle(painter, g, rectangles);
    }
}

void list_painted_rows(const Painter& painter, std::vector<SDL_Rect>& rectangles) {
    rectangles.clear();
    for (const Span& span : painter.painted) {
        add_rectangle(painter, {span.y, span.y, span.from, span.to}, rectangles);
    }
}

}  // namespace platform::sdl
