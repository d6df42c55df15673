// Pixels set many at a time: where each lands is worked out and its line
// asked for, a batch at a time, before the batch is written in order.
#include <algorithm>
#include <array>
#include <cstddef>

#include "platform/internal/screen.h"
#include "platform/platform.h"

namespace platform {
namespace {

constexpr std::size_t batch = pixel_write_batch;

struct Place {
    int x;  // -1: off the screen
    int y;
};

Place place_of(const detail::Screen& s, const PixelWrite& write) {
    const int x = detail::pixel_on_axis(write.x, s.width);
    const int y = detail::pixel_on_axis(write.y, s.height);
    return x < 0 || y < 0 ? Place{-1, -1} : Place{x, y};
}

void write_batch(detail::Screen& s, std::span<const PixelWrite> writes) {
    std::array<Place, batch> places;  // each set before it is read
    for (std::size_t i = 0; i < writes.size(); ++i) {
        places[i] = place_of(s, writes[i]);
        if (places[i].x >= 0) {
            __builtin_prefetch(s.pixels.data() + static_cast<std::ptrdiff_t>(places[i].y) * s.width + places[i].x, 1);
        }
    }
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (places[i].x >= 0) {
            detail::write_pixel(s, places[i].x, places[i].y, detail::to_565(writes[i].colour));
        }
    }
}

}  // namespace

void set_pixels(std::span<const PixelWrite> writes) {
    detail::Screen& s = detail::screen();
    if (!s.open) {
        return;
    }
    for (std::size_t first = 0; first < writes.size(); first += batch) {
        write_batch(s, writes.subspan(first, std::min(batch, writes.size() - first)));
    }
}

}  // namespace platform
