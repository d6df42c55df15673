// Where the picture lies in the window and what is painted there.
#include "platform/sdl/presenter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::sdl {
namespace {

// A rectangle sent costs the X server about as much as this many pixels
// more (measured on Xvfb): the changed stretches of rows share one when that
// adds fewer pixels.
constexpr int rectangle_cost_pixels = 1500;

// Picture columns [from, to) of one picture row.
template <typename Pixel>
void paint_picture_row(const Presenter& presenter, const std::uint16_t* source, int source_width,
                       int from, int to, std::uint8_t* row_start) {
    Pixel* target = reinterpret_cast<Pixel*>(row_start) + presenter.picture.x;
    const Uint32* colour_of = presenter.colour_of.data();
    if (presenter.picture.width == source_width) {
        for (int column = from; column < to; ++column) {
            target[column] = static_cast<Pixel>(colour_of[source[column]]);
        }
        return;
    }
    const int* source_column = presenter.source_column.data();
    for (int column = from; column < to; ++column) {
        target[column] = static_cast<Pixel>(colour_of[source[source_column[column]]]);
    }
}

// Surfaces of 1 or 3 bytes per pixel, little-endian as SDL stores them.
void paint_picture_row_bytes(const Presenter& presenter, const std::uint16_t* source, int from,
                             int to, std::uint8_t* row_start, int bytes_per_pixel) {
    std::uint8_t* target = row_start + presenter.picture.x * bytes_per_pixel;
    for (int column = from; column < to; ++column) {
        const Uint32 pixel = presenter.colour_of[source[presenter.source_column[column]]];
        for (int byte = 0; byte < bytes_per_pixel; ++byte) {
            target[column * bytes_per_pixel + byte] =
                static_cast<std::uint8_t>(pixel >> (8 * byte));
        }
    }
}

// Screen columns [span.from, span.to) of screen row span.y onto every
// picture row that shows it.
void paint_span(const Presenter& presenter, const detail::Screen& screen, const Span& span) {
    SDL_Surface* surface = presenter.surface;
    const auto y = static_cast<std::size_t>(span.y);
    const int from = presenter.first_picture_row[y];
    const int to = presenter.first_picture_row[y + 1];
    const int column_from = presenter.first_picture_column[static_cast<std::size_t>(span.from)];
    const int column_to = presenter.first_picture_column[static_cast<std::size_t>(span.to)];
    if (from >= to || column_from >= column_to) {
        return;
    }
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
    const int bytes_per_pixel = surface->format->BytesPerPixel;
    std::uint8_t* first_row =
        pixels + static_cast<std::ptrdiff_t>(presenter.picture.y + from) * surface->pitch;
    const std::uint16_t* source = screen.pixels.data() + y * static_cast<std::size_t>(screen.width);
    switch (bytes_per_pixel) {
        case 4:
            paint_picture_row<Uint32>(presenter, source, screen.width, column_from, column_to, first_row);
            break;
        case 2:
            paint_picture_row<Uint16>(presenter, source, screen.width, column_from, column_to, first_row);
            break;
        default:
            paint_picture_row_bytes(presenter, source, column_from, column_to, first_row,
                                    bytes_per_pixel);
            break;
    }
    const std::size_t offset =
        static_cast<std::size_t>(presenter.picture.x + column_from) * bytes_per_pixel;
    const std::size_t length = static_cast<std::size_t>(column_to - column_from) * bytes_per_pixel;
    for (int row = from + 1; row < to; ++row) {
        std::memcpy(pixels + static_cast<std::ptrdiff_t>(presenter.picture.y + row) * surface->pitch +
                        offset,
                    first_row + offset, length);
    }
}

// Four pixels at a time: a row is mostly unchanged.
std::uint64_t four_pixels(const std::uint16_t* pixels, int column) {
    std::uint64_t word = 0;
    std::memcpy(&word, pixels + column, sizeof word);
    return word;
}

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

SDL_Rect picture_rectangle(const Presenter& presenter, const Gathered& g) {
    const int row_from = presenter.first_picture_row[static_cast<std::size_t>(g.first_y)];
    const int row_to = presenter.first_picture_row[static_cast<std::size_t>(g.last_y) + 1];
    const int column_from = presenter.first_picture_column[static_cast<std::size_t>(g.from)];
    const int column_to = presenter.first_picture_column[static_cast<std::size_t>(g.to)];
    return {presenter.picture.x + column_from, presenter.picture.y + row_from,
            column_to - column_from, row_to - row_from};
}

}  // namespace


// The largest picture of the screen's aspect that fits; a whole-number scale
// instead when one still fills three quarters of that, so that every screen
// pixel becomes a block of the same size. Centred, the rest black.
Placement place_picture(int window_width, int window_height, int screen_width, int screen_height) {
    Placement picture;
    if (window_width <= 0 || window_height <= 0 || screen_width <= 0 || screen_height <= 0) {
        return picture;
    }
    const double fit = std::min(static_cast<double>(window_width) / screen_width,
                                static_cast<double>(window_height) / screen_height);
    const double whole = std::floor(fit);
    if (whole >= 1.0 && whole >= 0.75 * fit) {
        picture.width = screen_width * static_cast<int>(whole);
        picture.height = screen_height * static_cast<int>(whole);
    } else if (static_cast<long long>(window_width) * screen_height <=
               static_cast<long long>(window_height) * screen_width) {
        picture.width = window_width;
        picture.height =
            static_cast<int>(static_cast<long long>(window_width) * screen_height / screen_width);
    } else {
        picture.height = window_height;
        picture.width =
            static_cast<int>(static_cast<long long>(window_height) * screen_width / screen_height);
    }
    picture.width = std::max(picture.width, 1);
    picture.height = std::max(picture.height, 1);
    picture.x = (window_width - picture.width) / 2;
    picture.y = (window_height - picture.height) / 2;
    return picture;
}

// The screen pixel under a window position, clamped to the screen (the
// black bars read as the nearest edge).
int screen_position(int window_position, int picture_start, int picture_size, int screen_size) {
    const long long offset = static_cast<long long>(window_position) - picture_start;
    const long long position = offset < 0 ? -1 : offset * screen_size / picture_size;
    return static_cast<int>(std::clamp<long long>(position, 0, screen_size - 1));
}

// The window position at the middle of a screen pixel's block.
int window_position(int screen_pos, int picture_start, int picture_size, int screen_size) {
    return picture_start +
           static_cast<int>((2LL * screen_pos + 1) * picture_size / (2LL * screen_size));
}

bool is_laid_out_for(const Presenter& presenter, const SDL_Surface* surface,
                     const detail::Screen& screen) {
    return presenter.surface == surface && presenter.surface_width == surface->w &&
           presenter.surface_height == surface->h &&
           presenter.surface_format == surface->format->format &&
           presenter.source_column.size() == static_cast<std::size_t>(presenter.picture.width) &&
           presenter.first_picture_row.size() == static_cast<std::size_t>(screen.height) + 1;
}

void lay_out(Presenter& presenter, SDL_Surface* surface, const detail::Screen& screen) {
    if (presenter.surface_format != surface->format->format || presenter.colour_of.empty()) {
        presenter.colour_of.resize(1u << 16);
        for (std::uint32_t value = 0; value < (1u << 16); ++value) {
            const std::uint32_t rgb = detail::widen_565(static_cast<std::uint16_t>(value));
            presenter.colour_of[value] =
                SDL_MapRGB(surface->format, (rgb >> 16) & 0xFFu, (rgb >> 8) & 0xFFu, rgb & 0xFFu);
        }
    }
    presenter.surface = surface;
    presenter.surface_width = surface->w;
    presenter.surface_height = surface->h;
    presenter.surface_format = surface->format->format;
    presenter.picture = place_picture(surface->w, surface->h, screen.width, screen.height);
    const Placement& picture = presenter.picture;
    presenter.source_column.resize(static_cast<std::size_t>(picture.width));
    for (int column = 0; column < picture.width; ++column) {
        presenter.source_column[static_cast<std::size_t>(column)] =
            static_cast<int>(static_cast<long long>(column) * screen.width / picture.width);
    }
    // Likewise for the columns: picture column c shows screen column
    // floor(c * width / picture width).
    presenter.first_picture_column.resize(static_cast<std::size_t>(screen.width) + 1);
    for (int column = 0; column <= screen.width; ++column) {
        presenter.first_picture_column[static_cast<std::size_t>(column)] = static_cast<int>(
            (static_cast<long long>(column) * picture.width + screen.width - 1) / screen.width);
    }
    presenter.shown.clear();
    // Picture row r shows screen row floor(r * height / picture height), so
    // screen row y covers the picture rows from ceil(y * picture height / height).
    presenter.first_picture_row.resize(static_cast<std::size_t>(screen.height) + 1);
    for (int row = 0; row <= screen.height; ++row) {
        presenter.first_picture_row[static_cast<std::size_t>(row)] = static_cast<int>(
            (static_cast<long long>(row) * picture.height + screen.height - 1) / screen.height);
    }
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
}

namespace {

// Paints the pixels among a row's changed columns that differ from what
// was shown, in runs that take in gaps shorter than `gap_to_skip`: a picture
// row's memory was last read by the display, and a first write to each of
// its cache lines costs more than the few pixels painted again as they were.
// Returns the stretch from the first pixel painted to the last; an empty one
// when the row is as shown.
constexpr int gap_to_skip = 16;

Span paint_differences(const Presenter& presenter, const detail::Screen& screen, int y,
                       const detail::ColumnRange& changed, const std::uint16_t* now, std::uint16_t* shown) {
    Span painted{y, 0, 0};
    int x = changed.from;
    while (x < changed.to) {
        while (x + 4 <= changed.to && four_pixels(now, x) == four_pixels(shown, x)) {
            x += 4;
        }
        while (x < changed.to && now[x] == shown[x]) {
            ++x;
        }
        if (x >= changed.to) {
            break;
        }
        const int run_from = x;
        int run_to = x + 1;
        for (int probe = run_to; probe < changed.to && probe < run_to + gap_to_skip; ++probe) {
            if (now[probe] != shown[probe]) {
                run_to = probe + 1;
            }
        }
        paint_span(presenter, screen, {y, run_from, run_to});
        std::copy(now + run_from, now + run_to, shown + run_from);
        painted.from = painted.to == 0 ? run_from : painted.from;
        painted.to = run_to;
        x = run_to;
    }
    return painted;
}

}  // namespace

bool paint_rows(Presenter& presenter, const detail::Screen& screen, bool every_row) {
    SDL_Surface* surface = presenter.surface;
    const bool locked = SDL_MUSTLOCK(surface);
    if (locked && SDL_LockSurface(surface) != 0) {
        return false;
    }
    const bool whole = every_row || presenter.shown.size() != screen.pixels.size();
    presenter.shown.resize(screen.pixels.size());
    presenter.painted.clear();
    presenter.painted_rows = 0;
    const auto width = static_cast<std::size_t>(screen.width);
    for (int y = 0; y < screen.height; ++y) {
        if (!whole && screen.row_changed[static_cast<std::size_t>(y)] == 0) {
            continue;
        }
        const std::uint16_t* now = screen.pixels.data() + static_cast<std::size_t>(y) * width;
        std::uint16_t* shown = presenter.shown.data() + static_cast<std::size_t>(y) * width;
        Span span{y, 0, screen.width};
        if (whole) {
            paint_span(presenter, screen, span);
            std::copy(now, now + width, shown);
        } else {
            span = paint_differences(presenter, screen, y, screen.changed_columns[static_cast<std::size_t>(y)],
                                     now, shown);
        }
        if (span.from < span.to) {
            presenter.painted.push_back(span);
            ++presenter.painted_rows;
        }
    }
    if (locked) {
        SDL_UnlockSurface(surface);
    }
    return true;
}

void merge_painted_rows(Presenter& presenter) {
    presenter.rectangles.clear();
    std::vector<Gathered>& open = presenter.gathering;
    open.clear();
    const auto close = [&presenter](const Gathered& g) {
        const SDL_Rect rectangle = picture_rectangle(presenter, g);
        if (rectangle.w > 0 && rectangle.h > 0) {
            presenter.rectangles.push_back(rectangle);
        }
    };
    for (const Span& span : presenter.painted) {
        // Rectangles that no later span can join any more are finished.
        std::erase_if(open, [&](const Gathered& g) {
            const bool finished = static_cast<long long>(span.y - g.last_y - 1) * (g.to - g.from) >
                                  rectangle_cost_pixels;
            if (finished) {
                close(g);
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
        close(g);
    }
}

void list_painted_rows(Presenter& presenter) {
    presenter.rectangles.clear();
    for (const Span& span : presenter.painted) {
        const SDL_Rect rectangle = picture_rectangle(presenter, {span.y, span.y, span.from, span.to});
        if (rectangle.w > 0 && rectangle.h > 0) {
            presenter.rectangles.push_back(rectangle);
        }
    }
}

}  // namespace platform::sdl
