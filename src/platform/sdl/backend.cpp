// The window back end's side of the contract: its clock and waits with the
// presents they hold, the pointer and the keys, and the measuring hooks of
// the benchmarks.
#include <algorithm>
#include <chrono>

#include "platform/internal/system_clock.h"
#include "platform/sdl/keys.h"
#include "platform/sdl/window.h"

namespace platform {
namespace sdl {
namespace {

bool present_fits(const WindowState& w, Nanoseconds start, Nanoseconds deadline) {
    return start + w.present_cost + present_margin_ns <= deadline;
}

// Whether the present is due at `now` inside a wait ending at `deadline`.
bool present_due(const WindowState& w, bool holds_a_present, Nanoseconds now,
                 Nanoseconds deadline) {
    const Nanoseconds since_present = now - w.last_present;
    const bool due = holds_a_present
                         ? since_present >= present_early_ns && present_fits(w, now, deadline)
                         : since_present >= present_period_ns;
    return due || since_present >= present_overdue_ns;
}

// When to look again: for the events in 10 ms, or, where the display's
// connection is watched (its events wake the wait), when SDL's own pump is
// due; sooner when a present falls due before that and fits the wait.
Nanoseconds next_wake(const WindowState& w, Nanoseconds now, Nanoseconds deadline) {
    Nanoseconds wake = w.link.socket >= 0 ? w.last_pump + sdl_pump_period_ns : now + event_period_ns;
    if (has_changes(w)) {
        const Nanoseconds present_from = std::max(now, w.last_present + present_early_ns);
        if (present_fits(w, present_from, deadline)) {
            wake = std::min(wake, present_from);
        }
    }
    return wake;
}

void wait_with_window(WindowState& w, Nanoseconds deadline) {
    w.pointer_read_since_wait = false;
    w.polling = false;
    const bool holds_a_present = present_fits(w, detail::monotonic_ns(), deadline);
    for (;;) {
        Nanoseconds now = detail::monotonic_ns();
        if (has_changes(w) && present_due(w, holds_a_present, now, deadline)) {
            present(w);
            now = detail::monotonic_ns();
        }
        if (now >= deadline) {
            return;
        }
        // At least 1 ms of sleep: a present that could not be made (no
        // window surface just now) is not retried in a busy loop.
        sleep_for_events(
            w, std::min(deadline, std::max(next_wake(w, now, deadline), now + ns_per_ms)));
    }
}

// The game reads the pointer again with no wait since: it is polling (the
// release waits do). Keys are not counted: a watched recording looks at Esc
// around every reading and wait of the game.
bool read_again(WindowState& w) {
    const bool again = w.pointer_read_since_wait;
    w.pointer_read_since_wait = true;
    w.polling = w.polling || again;
    return again;
}

}  // namespace
}  // namespace sdl

namespace backend {

void open_display(int width, int height, bool full_screen) {
    sdl::open_display(width, height, full_screen);
}

void service() {
    if (sdl::WindowState* w = sdl::open_window()) {
        sdl::service(*w);
    }
}

void pump_events() {
    if (sdl::WindowState* w = sdl::open_window()) {
        sdl::catch_up_events(*w);
    }
}

Nanoseconds now_ns() { return detail::monotonic_ns(); }

// Seconds since the epoch, read once from the wall clock and carried on by
// the monotonic counter.
double clock_seconds() {
    struct Anchor {
        double epoch_seconds;
        Nanoseconds monotonic;
    };
    static const Anchor anchor = [] {
        const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
        return Anchor{
            std::chrono::duration<double>(since_epoch).count(),
            detail::monotonic_ns(),
        };
    }();
    return anchor.epoch_seconds + static_cast<double>(detail::monotonic_ns() - anchor.monotonic) /
                                      static_cast<double>(1'000'000'000);
}

WaitPacing wait_pacing() { return WaitPacing::from_previous_deadline; }

void wait_until(Nanoseconds deadline) {
    if (sdl::WindowState* w = sdl::open_window()) {
        sdl::wait_with_window(*w, deadline);
        return;
    }
    while (detail::monotonic_ns() < deadline) {
        detail::sleep_until_ns(deadline);
    }
}

Pointer read_pointer() {
    sdl::WindowState* w = sdl::open_window();
    if (w == nullptr) {
        return {};
    }
    if (sdl::read_again(*w)) {
        sdl::await_repeated_reading(*w);
    }
    Pointer pointer;
    pointer.active = SDL_GetKeyboardFocus() == w->window;
    pointer.inside = SDL_GetMouseFocus() == w->window;
    int window_x = 0;
    int window_y = 0;
    const Uint32 sdl_buttons = SDL_GetMouseState(&window_x, &window_y);
    pointer.buttons = ((sdl_buttons & SDL_BUTTON_LMASK) != 0 ? 1 : 0) +
                      ((sdl_buttons & SDL_BUTTON_RMASK) != 0 ? 2 : 0) +
                      ((sdl_buttons & SDL_BUTTON_MMASK) != 0 ? 4 : 0);
    const detail::Screen& screen = detail::screen();
    const sdl::Placement picture = sdl::window_picture(*w);
    if (picture.width > 0 && picture.height > 0) {
        pointer.has_position = true;
        pointer.x = sdl::screen_position(window_x, picture.x, picture.width, screen.width);
        pointer.y = sdl::screen_position(window_y, picture.y, picture.height, screen.height);
    }
    return pointer;
}

PointerMoveResult move_pointer(int x, int y, int visibility, int confinement) {
    sdl::WindowState* w = sdl::open_window();
    if (w == nullptr) {
        return {};
    }
    SDL_ShowCursor(visibility == 0 ? SDL_DISABLE : SDL_ENABLE);
    if (confinement >= 0) {
        SDL_SetWindowMouseGrab(w->window, confinement != 0 ? SDL_TRUE : SDL_FALSE);
    }
    sdl::service(*w);
    // The pointer is not taken away from another program's window.
    const sdl::Placement picture = sdl::window_picture(*w);
    if (SDL_GetKeyboardFocus() != w->window || picture.width <= 0 || picture.height <= 0) {
        return {};
    }
    const detail::Screen& screen = detail::screen();
    const int screen_x = std::clamp(x, 0, screen.width - 1);
    const int screen_y = std::clamp(y, 0, screen.height - 1);
    const int target_x = sdl::window_position(screen_x, picture.x, picture.width, screen.width);
    const int target_y = sdl::window_position(screen_y, picture.y, picture.height, screen.height);
    int pointer_x = 0;
    int pointer_y = 0;
    SDL_GetMouseState(&pointer_x, &pointer_y);
    if (SDL_GetMouseFocus() == w->window && pointer_x == target_x && pointer_y == target_y) {
        w->sent_pointer.on_its_way = false;
        return {PointerMove::already_there, screen_x, screen_y};
    }
    SDL_WarpMouseInWindow(w->window, target_x, target_y);
    w->sent_pointer = {true, target_x, target_y};
    return {PointerMove::sent, screen_x, screen_y};
}

bool key_held(int scan_code) { return sdl::open_window() != nullptr && sdl::is_pc_key_held(scan_code); }

}  // namespace backend

namespace detail {

PresentReport present_now() {
    sdl::WindowState* w = sdl::open_window();
    if (w == nullptr) {
        return {};
    }
    sdl::pump_events(*w);
    w->last_present_report = {};
    const Nanoseconds started = monotonic_ns();
    sdl::present(*w);
    PresentReport report = w->last_present_report;
    report.nanoseconds = monotonic_ns() - started;
    return report;
}

void wait_until_present_taken() {
    sdl::WindowState& w = sdl::state();
    if (w.x_picture != nullptr) {
        sdl::wait_until_x_picture_free(*w.x_picture);
    }
}

PresentTotals present_totals() { return sdl::state().present_totals; }

}  // namespace detail
}  // namespace platform
