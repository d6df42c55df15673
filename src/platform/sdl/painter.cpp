// The painter: the screen's changed pixels onto the canvas, as spans.
#include "platform/sdl/painter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace platform::sdl {
namespace {

// Picture columns [from, to) of one picture row.
template <typename Pixel>
void paint_picture_row(const Painter& painter, const std::uint16_t* source, int source_width,
                       int from, int to, std::uint8_t* row_start) {
    Pixel* target = reinterpret_cast<Pixel*>(row_start) + painter.picture.x;
    const Uint32* colour_of = painter.colour_of.data();
    if (painter.picture.width == source_width) {
        for (int column = from; column < to; ++column) {
            target[column] = static_cast<Pixel>(colour_of[source[column]]);
        }
        return;
    }
    const int* source_column = painter.source_column.data();
    for (int column = from; column < to; ++column) {
        target[column] = static_cast<Pixel>(colour_of[source[source_column[column]]]);
    }
}

// Surfaces of 1 or 3 bytes per pixel, little-endian as SDL stores them.
void paint_picture_row_bytes(const Painter& painter, const std::uint16_t* source, int from,
                             int to, std::uint8_t* row_start, int bytes_per_pixel) {
    std::uint8_t* target = row_start + painter.picture.x * bytes_per_pixel;
    for (int column = from; column < to; ++column) {
        const Uint32 pixel = painter.colour_of[source[painter.source_column[column]]];
        for (int byte = 0; byte < bytes_per_pixel; ++byte) {
            target[column * bytes_per_pixel + byte] =
                static_cast<std::uint8_t>(pixel >> (8 * byte));
        }
    }
}

// Screen columns [span.from, span.to) of screen row span.y onto every
// picture row that shows it.
void paint_span(const Painter& painter, const detail::Screen& screen, const Span& span) {
    SDL_Surface* canvas = painter.canvas;
    const auto y = static_cast<std::size_t>(span.y);
    const int from = painter.first_picture_row[y];
    const int to = painter.first_picture_row[y + 1];
    const int column_from = painter.first_picture_column[static_cast<std::size_t>(span.from)];
    const int column_to = painter.first_picture_column[static_cast<std::size_t>(span.to)];
    if (from >= to || column_from >= column_to) {
        return;
    }
    auto* pixels = static_cast<std::uint8_t*>(canvas->pixels);
    const int bytes_per_pixel = canvas->format->BytesPerPixel;
    std::uint8_t* first_row =
        pixels + static_cast<std::ptrdiff_t>(painter.picture.y + from) * canvas->pitch;
    const std::uint16_t* source = screen.pixels.data() + y * static_cast<std::size_t>(screen.width);
    switch (bytes_per_pixel) {
        case 4:
            paint_picture_row<Uint32>(painter, source, screen.width, column_from, column_to, first_row);
            break;
        case 2:
            paint_picture_row<Uint16>(painter, source, screen.width, column_from, column_to, first_row);
            break;
        default:
            paint_picture_row_bytes(painter, source, column_from, column_to, first_row,
                                    bytes_per_pixel);
            break;
    }
    const std::size_t offset =
        static_cast<std::size_t>(painter.picture.x + column_from) * bytes_per_pixel;
    const std::size_t length = static_cast<std::size_t>(column_to - column_from) * bytes_per_pixel;
    for (int row = from + 1; row < to; ++row) {
        std::memcpy(pixels + static_cast<std::ptrdiff_t>(painter.picture.y + row) * canvas->pitch +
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

}  // namespace

bool is_laid_out_for(const Painter& painter, const SDL_Surface* canvas,
                     const detail::Screen& screen) {
    return painter.canvas == canvas && painter.canvas_width == canvas->w &&
           painter.canvas_height == canvas->h &&
           painter.canvas_format == canvas->format->format &&
           painter.source_column.size() == static_cast<std::size_t>(painter.picture.width) &&
           painter.first_picture_row.size() == static_cast<std::size_t>(screen.height) + 1;
}

void lay_out(Painter& painter, SDL_Surface* canvas, const detail::Screen& screen) {
    if (painter.canvas_format != canvas->format->format || painter.colour_of.empty()) {
        painter.colour_of.resize(1u << 16);
        for (std::uint32_t value = 0; value < (1u << 16); ++value) {
            const std::uint32_t rgb = detail::widen_565(static_cast<std::uint16_t>(value));
            painter.colour_of[value] =
                SDL_MapRGB(canvas->format, (rgb >> 16) & 0xFFu, (rgb >> 8) & 0xFFu, rgb & 0xFFu);
        }
    }
    painter.canvas = canvas;
    painter.canvas_width = canvas->w;
    painter.canvas_height = canvas->h;
    painter.canvas_format = canvas->format->format;
    painter.picture = place_picture(canvas->w, canvas->h, screen.width, screen.height);
    const Placement& picture = painter.picture;
    // Picture column c shows screen column floor(c * width / picture width),
    // so screen column c covers the picture columns from
    // ceil(c * picture width / width).
    painter.source_column.resize(static_cast<std::size_t>(picture.width));
    for (int column = 0; column < picture.width; ++column) {
        painter.source_column[static_cast<std::size_t>(column)] =
            static_cast<int>(static_cast<long long>(column) * screen.width / picture.width);
    }
    painter.first_picture_column.resize(static_cast<std::size_t>(screen.width) + 1);
    for (int column = 0; column <= screen.width; ++column) {
        painter.first_picture_column[static_cast<std::size_t>(column)] = static_cast<int>(
            (static_cast<long long>(column) * picture.width + screen.width - 1) / screen.width);
    }
    painter.shown.clear();
    // Picture row r shows screen row floor(r * height / picture height), so
    // screen row y covers the picture rows from ceil(y * picture height / height).
    painter.first_picture_row.resize(static_cast<std::size_t>(screen.height) + 1);
    for (int row = 0; row <= screen.height; ++row) {
        painter.first_picture_row[static_cast<std::size_t>(row)] = static_cast<int>(
            (static_cast<long long>(row) * picture.height + screen.height - 1) / screen.height);
    }
    SDL_FillRect(canvas, nullptr, SDL_MapRGB(canvas->format, 0, 0, 0));
}

namespace {

// Paints the pixels among a row's changed columns that differ from what
// was shown, in runs that take in gaps shorter than `gap_to_skip`: a picture
// row's memory was last read by the display, and a first write to each of
// its cache lines costs more than the few pixels painted again as they were.
// Returns the stretch from the first pixel painted to the last; an empty one
// when the row is as shown.
constexpr int gap_to_skip = 16;

Span paint_differences(const Painter& painter, const detail::Screen& screen, int y,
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
        paint_span(painter, screen, {y, run_from, run_to});
        std::copy(now + run_from, now + run_to, shown + run_from);
        painted.from = painted.to == 0 ? run_from : painted.from;
        painted.to = run_to;
        x = run_to;
    }
    return painted;
}

}  // namespace

namespace {

// Every row in full.
void paint_every_row(Painter& painter, const detail::Screen& screen) {
    const auto width = static_cast<std::size_t>(screen.width);
    for (int y = 0; y < screen.height; ++y) {
        const std::uint16_t* now = screen.pixels.data() + static_cast<std::size_t>(y) * width;
        paint_span(painter, screen, {y, 0, screen.width});
        std::copy(now, now + width, painter.shown.data() + static_cast<std::size_t>(y) * width);
        painter.painted.push_back({y, 0, screen.width});
    }
}

// A row's changed blocks, each stretch of neighbouring ones compared in
// one go; the stretch from the first pixel painted to the last.
Span paint_changed_blocks(const Painter& painter, const detail::Screen& screen, int y, std::uint16_t* shown) {
    const std::uint16_t* now = screen.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(screen.width);
    Span painted{y, 0, 0};
    for (std::uint64_t blocks = screen.changed_blocks[static_cast<std::size_t>(y)]; blocks != 0;) {
        const int first = std::countr_zero(blocks);
        const int length = std::countr_one(blocks >> first);
        blocks = first + length >= 64 ? 0 : blocks & (~std::uint64_t{0} << (first + length));
        const detail::ColumnRange columns{first << screen.block_shift,
                                          std::min(screen.width, (first + length) << screen.block_shift)};
        const Span stretch = paint_differences(painter, screen, y, columns, now, shown);
        if (stretch.from < stretch.to) {
            painted.from = painted.to == 0 ? stretch.from : painted.from;
            painted.to = stretch.to;
        }
    }
    return painted;
}

// Calls visit(y) for each row marked changed, top to bottom, found 64 at a
// time.
template <class Visit>
void for_each_marked_row(const detail::Screen& screen, Visit&& visit) {
    for (std::size_t word = 0; word < screen.changed_rows.size(); ++word) {
        for (std::uint64_t rows = screen.changed_rows[word]; rows != 0; rows &= rows - 1) {
            visit(static_cast<int>(word * 64) + std::countr_zero(rows));
        }
    }
}

// The first canvas row showing screen row y, from its picture column 0;
// null when no canvas row shows it.
const std::uint8_t* canvas_row_showing(const Painter& painter, int y) {
    const auto row = static_cast<std::size_t>(y);
    const int from = painter.first_picture_row[row];
    if (from >= painter.first_picture_row[row + 1]) {
        return nullptr;
    }
    const SDL_Surface* canvas = painter.canvas;
    return static_cast<const std::uint8_t*>(canvas->pixels) +
           static_cast<std::ptrdiff_t>(painter.picture.y + from) * canvas->pitch +
           static_cast<std::ptrdiff_t>(painter.picture.x) * canvas->format->BytesPerPixel;
}

// The rows marked changed, top to bottom, found 64 at a time. The lines of
// what was shown in a row's changed blocks, and those of the canvas they
// are painted onto, are asked for a few changed rows before it is painted:
// they were last touched a present ago (the canvas's by the display) and
// are mostly out of the cache, and fetched one after another as the
// painter comes to them they cost it most of its time.
void paint_changed_rows(Painter& painter, const detail::Screen& screen) {
    const auto width = static_cast<std::size_t>(screen.width);
    std::array<int, 8> ahead{};  // the rows fetched for and not yet painted, in a ring
    std::size_t fetched = 0;
    std::size_t painted = 0;
    const auto fetch = [&](int y) {
        const auto row = static_cast<std::size_t>(y);
        const std::uint16_t* shown = painter.shown.data() + row * width;
        const std::uint8_t* canvas_row = canvas_row_showing(painter, y);
        const int bytes_per_pixel = painter.canvas->format->BytesPerPixel;
        for (std::uint64_t blocks = screen.changed_blocks[row]; blocks != 0; blocks &= blocks - 1) {
            const auto column = static_cast<std::size_t>(std::countr_zero(blocks)) << screen.block_shift;
            __builtin_prefetch(shown + column);
            if (canvas_row != nullptr) {
                __builtin_prefetch(canvas_row + painter.first_picture_column[column] * bytes_per_pixel, 1);
            }
        }
        ahead[fetched++ % ahead.size()] = y;
    };
    const auto paint = [&](int y) {
        std::uint16_t* shown = painter.shown.data() + static_cast<std::size_t>(y) * width;
        const Span span = paint_changed_blocks(painter, screen, y, shown);
        if (span.from < span.to) {
            painter.painted.push_back(span);
        }
        ++painted;
    };
    for_each_marked_row(screen, [&](int y) {
        if (fetched - painted == ahead.size()) {
            paint(ahead[painted % ahead.size()]);
        }
        fetch(y);
    });
    while (painted < fetched) {
        paint(ahead[painted % ahead.size()]);
    }
}

}  // namespace

bool shows_marked_blocks(const Painter& painter, const detail::Screen& screen) {
    if (painter.shown.size() != screen.pixels.size()) {
        return false;
    }
    const auto width = static_cast<std::size_t>(screen.width);
    bool as_shown = true;
    for_each_marked_row(screen, [&](int row) {
        const auto y = static_cast<std::size_t>(row);
        const std::uint16_t* now = screen.pixels.data() + y * width;
        const std::uint16_t* shown = painter.shown.data() + y * width;
        for (std::uint64_t blocks = screen.changed_blocks[y]; as_shown && blocks != 0; blocks &= blocks - 1) {
            const int from = std::countr_zero(blocks) << screen.block_shift;
            const int to = std::min(screen.width, from + (1 << screen.block_shift));
            // In place, four pixels at a time: a call into the C library's
            // compare is a cold page of its own here.
            int x = from;
            for (; as_shown && x + 4 <= to; x += 4) {
                as_shown = four_pixels(now, x) == four_pixels(shown, x);
            }
            for (; as_shown && x < to; ++x) {
                as_shown = now[x] == shown[x];
            }
        }
    });
    return as_shown;
}

bool paint_rows(Painter& painter, const detail::Screen& screen, bool every_row) {
    SDL_Surface* canvas = painter.canvas;
    const bool locked = SDL_MUSTLOCK(canvas);
    if (locked && SDL_LockSurface(canvas) != 0) {
        return false;
    }
    const bool whole = every_row || painter.shown.size() != screen.pixels.size();
    painter.shown.resize(screen.pixels.size());
    painter.painted.clear();
    if (whole) {
        paint_every_row(painter, screen);
    } else {
        paint_changed_rows(painter, screen);
    }
    if (locked) {
        SDL_UnlockSurface(canvas);
    }
    return true;
}

bool paint_canvas(Painter& painter, SDL_Surface* canvas, const detail::Screen& screen,
                  bool& everything) {
    if (canvas == nullptr || canvas->w <= 0 || canvas->h <= 0 || !screen.open) {
        return false;
    }
    if (!is_laid_out_for(painter, canvas, screen)) {
        lay_out(painter, canvas, screen);
        everything = true;
    }
    return paint_rows(painter, screen, everything);
}

}  // namespace platform::sdl
