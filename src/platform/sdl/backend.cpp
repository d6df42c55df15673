// The window back end's side of the contract: its clock and waits with the
// presents they hold, the pointer and the keys, and the measuring hooks of
// the benchmarks.
#include <algorithm>
#include <chrono>

#include "platform/internal/system_clock.h"
#include "platform/internal/window_internal.h"
#include "platform/sdl/display.h"
#include "platform/sdl/events.h"
#include "platform/sdl/gamepad.h"
#include "platform/sdl/keys.h"
#include "platform/sdl/present_schedule.h"

namespace platform {
namespace sdl {
namespace {

// The last pointer reading and the pump it followed. Until the next pump
// SDL's pointer, focus and window size stay as they are, and the reading
// with them, unless the back end moves the pointer or a gamepad may have
// something to say: the title page reads it every pass.
struct LastReading {
    bool valid = false;
    std::uint64_t pumps = 0;
    backend::Pointer pointer;
};

// The window and everything about it; the presents go first when it ends,
// while the window and its connection are still there.
struct Window {
    Display display;
    EventWatch events;
    Presents presents;
    InputChoice input;
    LastReading last_reading;
};

Window& the_window() {
    static Window window;
    return window;
}

// The gamepad's position in place of the mouse's while it drives.
void follow_gamepad(Window& w, backend::Pointer& pointer, int window_x, int window_y) {
    const PadLevels pad = poll_gamepad();
    follow_inputs(w.input, pad, window_x, window_y);
    pointer.buttons |= pad_buttons(pad);
    const detail::Screen& screen = detail::screen();
    if (w.input.pad_drives && pointer.has_position) {
        pointer.x = stick_position(pad.stick_x, screen.width / 2, screen.width);
        pointer.y = stick_position(pad.stick_y, screen.height / 2, screen.height);
    }
}

// The window when one is open, else null.
Window* window_if_open() {
    Window& w = the_window();
    return w.display.window != nullptr ? &w : nullptr;
}

}  // namespace
}  // namespace sdl

namespace backend {

// Opened again: the same window, the new frame buffer shown in full.
void open_display(int width, int height, bool full_screen) {
    sdl::Window& w = sdl::the_window();
    if (w.display.window == nullptr) {
        sdl::open_window(w.display, width, height, full_screen);
        w.presents.sink = sdl::make_picture_sink(w.display.window);
        if (w.presents.sink == nullptr) {
            sdl::give_up_opening(std::string("no picture for the window: ") + SDL_GetError());
        }
    } else {
        if (full_screen != w.display.full_screen.on) {
            sdl::switch_full_screen(w.display);
        }
        w.presents.painter = sdl::Painter{};
    }
    w.display.damaged = true;
    w.last_reading.valid = false;
    sdl::pump_events(w.events, w.display);
    sdl::present(w.presents, w.display);
}

void service() {
    if (sdl::Window* w = sdl::window_if_open()) {
        sdl::service(w->presents, w->events, w->display);
    }
}

void pump_events() {
    if (sdl::Window* w = sdl::window_if_open()) {
        sdl::catch_up_events(w->events, w->display);
        sdl::poll_gamepad();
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
    if (sdl::Window* w = sdl::window_if_open()) {
        sdl::wait_with_window(w->presents, w->events, w->display, deadline);
        return;
    }
    while (detail::monotonic_ns() < deadline) {
        detail::sleep_until_ns(deadline);
    }
}

Pointer read_pointer() {
    sdl::Window* w = sdl::window_if_open();
    if (w == nullptr) {
        return {};
    }
    if (sdl::note_pointer_reading(w->events)) {
        sdl::await_repeated_reading(w->events, w->display);
    }
    sdl::LastReading& last = w->last_reading;
    if (last.valid && last.pumps == w->events.pumps && !sdl::gamepad_may_have_news()) {
        return last.pointer;
    }
    Pointer pointer;
    pointer.active = SDL_GetKeyboardFocus() == w->display.window;
    pointer.inside = SDL_GetMouseFocus() == w->display.window;
    int window_x = 0;
    int window_y = 0;
    const Uint32 sdl_buttons = SDL_GetMouseState(&window_x, &window_y);
    pointer.buttons = ((sdl_buttons & SDL_BUTTON_LMASK) != 0 ? 1 : 0) +
                      ((sdl_buttons & SDL_BUTTON_RMASK) != 0 ? 2 : 0) +
                      ((sdl_buttons & SDL_BUTTON_MMASK) != 0 ? 4 : 0);
    const detail::Screen& screen = detail::screen();
    const sdl::Placement picture = sdl::window_picture(w->display);
    if (picture.width > 0 && picture.height > 0) {
        pointer.has_position = true;
        pointer.x = sdl::screen_position(window_x, picture.x, picture.width, screen.width);
        pointer.y = sdl::screen_position(window_y, picture.y, picture.height, screen.height);
    }
    sdl::follow_gamepad(*w, pointer, window_x, window_y);
    last = {true, w->events.pumps, pointer};
    return pointer;
}

PointerMoveResult move_pointer(int x, int y, int visibility, int confinement) {
    sdl::Window* w = sdl::window_if_open();
    if (w == nullptr) {
        return {};
    }
    SDL_Window* window = w->display.window;
    w->last_reading.valid = false;
    SDL_ShowCursor(visibility == 0 ? SDL_DISABLE : SDL_ENABLE);
    if (confinement >= 0) {
        SDL_SetWindowMouseGrab(window, confinement != 0 ? SDL_TRUE : SDL_FALSE);
    }
    sdl::service(w->presents, w->events, w->display);
    // The pointer is not taken away from another program's window.
    const sdl::Placement picture = sdl::window_picture(w->display);
    if (SDL_GetKeyboardFocus() != window || picture.width <= 0 || picture.height <= 0) {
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
    if (SDL_GetMouseFocus() == window && pointer_x == target_x && pointer_y == target_y) {
        w->events.sent_pointer.on_its_way = false;
        return {PointerMove::already_there, screen_x, screen_y};
    }
    SDL_WarpMouseInWindow(window, target_x, target_y);
    w->events.sent_pointer = {true, target_x, target_y};
    w->input.mouse_x = target_x;  // the pointer sent is no move of the mouse
    w->input.mouse_y = target_y;
    return {PointerMove::sent, screen_x, screen_y};
}

bool key_held(int scan_code) {
    if (sdl::window_if_open() == nullptr) {
        return false;
    }
    const bool pad_esc = scan_code == 0x01 && sdl::poll_gamepad().back;
    return pad_esc || sdl::is_pc_key_held(scan_code);
}

}  // namespace backend

namespace detail {

PresentReport present_now() {
    sdl::Window* w = sdl::window_if_open();
    if (w == nullptr) {
        return {};
    }
    sdl::pump_events(w->events, w->display);
    w->presents.last_report = {};
    const Nanoseconds started = monotonic_ns();
    sdl::present(w->presents, w->display);
    PresentReport report = w->presents.last_report;
    report.nanoseconds = monotonic_ns() - started;
    return report;
}

PresentTotals present_totals() { return sdl::the_window().presents.totals; }

}  // namespace detail
}  // namespace platform
