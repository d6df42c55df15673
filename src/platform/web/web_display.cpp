// The picture of the browser back end: the frame buffer on the page's
// canvas. Once per animation frame of the page the changed columns of the
// rows changed since the last one are turned into RGBA and put onto the
// canvas, a band of neighbouring rows at a time; the page scales the
// canvas to the window with crisp pixels. Events arrive on their own while
// the game waits, so there is nothing to pump.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/backend.h"
#include "platform/internal/screen.h"
#include "platform/web/web_input.h"

namespace platform {
namespace {

// Changed rows closer together than this go to the canvas as one band.
constexpr int row_gap_merged = 8;

struct Presenter {
    std::vector<std::uint32_t> rgba_of;  // RGBA bytes, as one word, of every 5-6-5 value
    std::vector<std::uint32_t> picture;  // the screen in RGBA, row-major
    bool everything = true;              // the canvas is new: send every row
    bool animating = false;
};

Presenter& presenter() {
    static Presenter the_presenter;
    return the_presenter;
}

EM_JS(void, web_open_canvas, (int width, int height), {
    const canvas = document.getElementById("canvas");
    canvas.width = width;
    canvas.height = height;
    Module.loopchaseContext = canvas.getContext("2d", {alpha : false});
    if (Module.onScreenOpened) Module.onScreenOpened(width, height);
});

// Rows [first, first + count) of the picture onto the canvas, only their
// columns [from, to).
EM_JS(void, web_put_rows, (const std::uint32_t* picture, int width, int first, int count, int from, int to), {
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, picture + first * width * 4, count * width * 4);
    Module.loopchaseContext.putImageData(new ImageData(bytes, width, count), 0, first, from, 0, to - from, count);
});

void make_colour_table(Presenter& p) {
    p.rgba_of.resize(1u << 16);
    for (std::uint32_t value = 0; value < (1u << 16); ++value) {
        const std::uint32_t rgb = detail::widen_565(static_cast<std::uint16_t>(value));
        // Bytes R, G, B, A in memory, as ImageData wants them.
        p.rgba_of[value] =
            0xFF000000u | (rgb & 0xFFu) << 16 | (rgb & 0xFF00u) | (rgb >> 16 & 0xFFu);
    }
}

// Columns [from, to) of row y in RGBA.
void convert_row(Presenter& p, const detail::Screen& screen, int y, detail::ColumnRange columns) {
    const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(screen.width);
    const std::uint16_t* source = screen.pixels.data() + start;
    std::uint32_t* target = p.picture.data() + start;
    for (int x = columns.from; x < columns.to; ++x) {
        target[x] = p.rgba_of[source[x]];
    }
}

// Neighbouring changed rows and the columns changed in any of them.
struct Band {
    int first = -1;
    int last = -1;
    detail::ColumnRange columns;
};

void put_band(const Presenter& p, const detail::Screen& screen, const Band& band) {
    web_put_rows(p.picture.data(), screen.width, band.first, band.last - band.first + 1,
                 band.columns.from, band.columns.to);
}

void present() {
    Presenter& p = presenter();
    const detail::Screen& screen = detail::screen();
    if (!screen.open || (!p.everything && !screen.any_row_changed)) {
        return;
    }
    Band band;
    for (int y = 0; y < screen.height; ++y) {
        if (!p.everything && !detail::row_changed(screen, y)) {
            continue;
        }
        const detail::ColumnRange columns =
            p.everything ? detail::ColumnRange{0, screen.width} : detail::changed_column_range(screen, y);
        convert_row(p, screen, y, columns);
        if (band.first >= 0 && y - band.last > row_gap_merged) {
            put_band(p, screen, band);
            band.first = -1;
        }
        if (band.first < 0) {
            band = {y, y, columns};
        }
        band.last = y;
        band.columns.from = std::min(band.columns.from, columns.from);
        band.columns.to = std::max(band.columns.to, columns.to);
    }
    if (band.first >= 0) {
        put_band(p, screen, band);
    }
    p.everything = false;
    core::rows_presented();
}

EM_BOOL on_animation_frame(double, void*) {
    present();
    return EM_TRUE;
}

}  // namespace

namespace backend {

// The page cannot go full screen on its own (only on a click or a key of
// the player's): it offers a button and Alt+Enter instead.
void open_display(int width, int height, bool) {
    Presenter& p = presenter();
    if (p.rgba_of.empty()) {
        make_colour_table(p);
    }
    p.picture.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                     p.rgba_of[0]);
    p.everything = true;
    web_open_canvas(width, height);
    web::listen_to_input();
    if (!p.animating) {
        p.animating = true;
        emscripten_request_animation_frame_loop(on_animation_frame, nullptr);
    }
}

void service() {}

void pump_events() {}

}  // namespace backend
}  // namespace platform
