// The present of the window back end: the changed rows (or, after an
// exposure or a new size, everything) copied onto the window, counted for
// the benchmarks, and the running mean of what a present costs.
//
// The picture is painted with nearest-pixel scaling done here, and only the
// changed rows are sent. On X11 with shared memory it is painted on the
// back end's own image of the window (x11_picture.h) and sent with one
// request clipped to the changed stretches; elsewhere on SDL's window
// surface, in a few rectangles. That costs a few per cent of a core during
// a run even where OpenGL is only emulated in software, which a renderer
// with a texture upload and a full present every 10 ms does not manage.
#include "platform/internal/system_clock.h"
#include "platform/sdl/window.h"

namespace platform::sdl {

// What the picture is painted on: the back end's own picture of the
// window's size while there can be one, else SDL's window surface; null
// when there is none just now.
SDL_Surface* window_canvas(WindowState& w) {
    if (!w.x_picture_refused) {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(w.window, &width, &height);
        if (width <= 0 || height <= 0) {
            return nullptr;
        }
        if (w.x_picture == nullptr || !x_picture_has_size(*w.x_picture, width, height)) {
            w.x_picture.reset();  // before its successor: the memory is not needed twice
            w.x_picture = make_x_picture(w.window, width, height);
            w.x_picture_refused = w.x_picture == nullptr;
        }
        if (w.x_picture != nullptr) {
            wait_until_x_picture_free(*w.x_picture);
            return x_picture_surface(*w.x_picture);
        }
    }
    return SDL_GetWindowSurface(w.window);
}

namespace {

// The canvas laid out for the screen; null when there is none to paint on
// just now. `everything` becomes true when the layout is new.
SDL_Surface* prepared_surface(WindowState& w, bool& everything) {
    const detail::Screen& screen = detail::screen();
    SDL_Surface* surface = window_canvas(w);
    if (surface == nullptr || surface->w <= 0 || surface->h <= 0 || !screen.open) {
        return nullptr;
    }
    if (!is_laid_out_for(w.presenter, surface, screen)) {
        lay_out(w.presenter, surface, screen);
        everything = true;
    }
    return surface;
}

// The painted rows to the display: the whole canvas, or their rectangles
// (on the back end's own picture, the clip list of one request).
void send_painted_rows(WindowState& w, bool everything) {
    Presenter& presenter = w.presenter;
    if (w.x_picture != nullptr) {
        if (everything) {
            send_whole_x_picture(*w.x_picture);
        } else {
            list_painted_rows(presenter);
            send_x_picture_rows(*w.x_picture, presenter.rectangles);
        }
        return;
    }
    if (everything) {
        SDL_UpdateWindowSurface(w.window);
        return;
    }
    merge_painted_rows(presenter);
    if (!presenter.rectangles.empty()) {
        SDL_UpdateWindowSurfaceRects(w.window, presenter.rectangles.data(),
                                     static_cast<int>(presenter.rectangles.size()));
    }
}

void count_present(WindowState& w, bool everything) {
    const int rows = w.presenter.painted_rows;
    w.last_present_report.rows = rows;
    w.last_present_report.rectangles =
        everything ? 1 : static_cast<int>(w.presenter.rectangles.size());
    w.last_present_report.whole_window = everything;
    ++w.present_totals.presents;
    w.present_totals.rows += rows;
}

void finish_present(WindowState& w, Nanoseconds started) {
    core::rows_presented();
    w.refresh_all = false;
    w.last_present = detail::monotonic_ns();
    w.present_cost += (w.last_present - started - w.present_cost) / 8;
}

}  // namespace

bool has_changes(const WindowState& w) { return w.refresh_all || detail::screen().any_row_changed; }

void present(WindowState& w) {
    if (!has_changes(w)) {
        return;
    }
    const Nanoseconds started = detail::monotonic_ns();
    bool everything = w.refresh_all;
    if (prepared_surface(w, everything) == nullptr ||
        !paint_rows(w.presenter, detail::screen(), everything)) {
        return;
    }
    send_painted_rows(w, everything);
    count_present(w, everything);
    finish_present(w, started);
}

void service(WindowState& w) {
    catch_up_events(w);
    // Only while the game polls: another reading often comes between an
    // erase and a draw (the title page's pointer marker), and the next wait
    // presents soon enough.
    if (w.polling && has_changes(w) &&
        detail::monotonic_ns() - w.last_present >= present_overdue_ns) {
        present(w);
    }
}

Placement window_picture(const WindowState& w) {
    const detail::Screen& screen = detail::screen();
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(w.window, &width, &height);
    return place_picture(width, height, screen.width, screen.height);
}

}  // namespace platform::sdl
