// Where the picture lies in the window and what is painted there.
#include "platform/sdl/presenter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::sdl {
namespace {

// Painted rows closer together than this are sent as one rectangle.
constexpr int row_gap_merged = 8;

template <typename Pixel>
void paint_picture_row(const Presenter& presenter, const std::uint16_t* source, int source_width,
                       std::uint8_t* row_start) {
    Pixel* target = reinterpret_cast<Pixel*>(row_start) + presenter.picture.x;
    const Uint32* colour_of = presenter.colour_of.data();
    const int width = presenter.picture.width;
    if (width == source_width) {
        for (int column = 0; column < width; ++column) {
            target[column] = static_cast<Pixel>(colour_of[source[column]]);
        }
        return;
    }
    const int* source_column = presenter.source_column.data();
    for (int column = 0; column < width; ++column) {
        target[column] = static_cast<Pixel>(colour_of[source[source_column[column]]]);
    }
}

// Surfaces of 1 or 3 bytes per pixel, little-endian as SDL stores them.
void paint_picture_row_bytes(const Presenter& presenter, const std::uint16_t* source,
                             std::uint8_t* row_start, int bytes_per_pixel) {
    std::uint8_t* target = row_start + presenter.picture.x * bytes_per_pixel;
    for (int column = 0; column < presenter.picture.width; ++column) {
        const Uint32 pixel = presenter.colour_of[source[presenter.source_column[column]]];
        for (int byte = 0; byte < bytes_per_pixel; ++byte) {
            target[column * bytes_per_pixel + byte] =
                static_cast<std::uint8_t>(pixel >> (8 * byte));
        }
    }
}

void paint_screen_row(const Presenter& presenter, const detail::Screen& screen, int y) {
    SDL_Surface* surface = presenter.surface;
    const int from = presenter.first_picture_row[static_cast<std::size_t>(y)];
    const int to = presenter.first_picture_row[static_cast<std::size_t>(y) + 1];
    if (from >= to) {
        return;
    }
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
    const int bytes_per_pixel = surface->format->BytesPerPixel;
    std::uint8_t* first_row =
        pixels + static_cast<std::ptrdiff_t>(presenter.picture.y + from) * surface->pitch;
    const std::uint16_t* source = screen.pixels.data() + static_cast<std::size_t>(y) * screen.width;
    switch (bytes_per_pixel) {
        case 4:
            paint_picture_row<Uint32>(presenter, source, screen.width, first_row);
            break;
        case 2:
            paint_picture_row<Uint16>(presenter, source, screen.width, first_row);
            break;
        default:
            paint_picture_row_bytes(presenter, source, first_row, bytes_per_pixel);
            break;
    }
    const std::size_t row_offset = static_cast<std::size_t>(presenter.picture.x) * bytes_per_pixel;
    const std::size_t row_bytes =
        static_cast<std::size_t>(presenter.picture.width) * bytes_per_pixel;
    for (int row = from + 1; row < to; ++row) {
        std::memcpy(pixels +
                        static_cast<std::ptrdiff_t>(presenter.picture.y + row) * surface->pitch +
                        row_offset,
                    first_row + row_offset, row_bytes);
    }
}

SDL_Rect picture_rows(const Presenter& presenter, int first_screen_row, int last_screen_row) {
    const int from = presenter.first_picture_row[static_cast<std::size_t>(first_screen_row)];
    const int to = presenter.first_picture_row[static_cast<std::size_t>(last_screen_row) + 1];
    return {presenter.picture.x, presenter.picture.y + from, presenter.picture.width, to - from};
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
    // Picture row r shows screen row floor(r * height / picture height), so
    // screen row y covers the picture rows from ceil(y * picture height / height).
    presenter.first_picture_row.resize(static_cast<std::size_t>(screen.height) + 1);
    for (int row = 0; row <= screen.height; ++row) {
        presenter.first_picture_row[static_cast<std::size_t>(row)] = static_cast<int>(
            (static_cast<long long>(row) * picture.height + screen.height - 1) / screen.height);
    }
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
}

bool paint_rows(Presenter& presenter, const detail::Screen& screen, bool every_row) {
    SDL_Surface* surface = presenter.surface;
    const bool locked = SDL_MUSTLOCK(surface);
    if (locked && SDL_LockSurface(surface) != 0) {
        return false;
    }
    presenter.painted_rows.clear();
    for (int y = 0; y < screen.height; ++y) {
        if (every_row || screen.row_changed[static_cast<std::size_t>(y)] != 0) {
            paint_screen_row(presenter, screen, y);
            presenter.painted_rows.push_back(y);
        }
    }
    if (locked) {
        SDL_UnlockSurface(surface);
    }
    return true;
}

void merge_painted_rows(Presenter& presenter) {
    presenter.rectangles.clear();
    int run_start = -1;
    int run_end = -1;
    for (const int y : presenter.painted_rows) {
        if (run_start >= 0 && y - run_end > row_gap_merged) {
            presenter.rectangles.push_back(picture_rows(presenter, run_start, run_end));
            run_start = -1;
        }
        if (run_start < 0) {
            run_start = y;
        }
        run_end = y;
    }
    if (run_start >= 0) {
        presenter.rectangles.push_back(picture_rows(presenter, run_start, run_end));
    }
    std::erase_if(presenter.rectangles, [](const SDL_Rect& r) { return r.h <= 0; });
}

}  // namespace platform::sdl
