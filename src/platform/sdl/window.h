// The window back end's state and the procedures its files share: the
// display (display.cpp, x11_full_screen.cpp), the events (events.cpp), the
// present and its schedule (present.cpp) and the contract (backend.cpp).
//
// The game never asks for a frame to be shown. Every reading and every wait
// handles the window's events, and the waits copy the rows changed since
// the last present onto the window about every 10 ms; a long wait wakes up
// every 10 ms to do the same, so the window stays responsive however long
// it lasts.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <SDL.h>

#include "platform/backend.h"
#include "platform/internal/window_internal.h"
#include "platform/sdl/presenter.h"

namespace platform::sdl {

// The picture is sent about every 10 ms. Inside a wait, from 9 ms after the
// last present on, when the present (taking as long as presents have been
// taking) still ends before the wait does, so that a frame loop keeps its
// period; a wait too short ever to hold a present sends it from 10 ms on.
// Any call sends it once 20 ms have passed without one (a program that
// reads input without waiting).
constexpr Nanoseconds present_early_ns = 9 * ns_per_ms;
constexpr Nanoseconds present_period_ns = 10 * ns_per_ms;
constexpr Nanoseconds present_overdue_ns = 20 * ns_per_ms;
constexpr Nanoseconds present_margin_ns = 500'000;
constexpr Nanoseconds event_period_ns = 10 * ns_per_ms;

// Where set_mouse sent the pointer, until a motion event says it is there.
struct SentPointer {
    bool on_its_way = false;
    int window_x = 0;
    int window_y = 0;
};

struct WindowState {
    bool video_started = false;
    SDL_Window* window = nullptr;
    bool full_screen = false;
    // With a window manager the system's full screen of the desktop works;
    // on a bare X server the window becomes borderless and as large as the
    // display instead.
    bool system_full_screen = true;
    bool refresh_all = true;
    Nanoseconds last_present = 0;
    Nanoseconds present_cost = ns_per_ms;  // running mean of the time a present takes
    SentPointer sent_pointer;
    Presenter presenter;
    detail::PresentReport last_present_report;  // for the benchmarks
    detail::PresentTotals present_totals;

    WindowState() = default;
    WindowState(const WindowState&) = delete;
    WindowState& operator=(const WindowState&) = delete;
    ~WindowState();
};

WindowState& state();

// The state when a window is open, else null.
WindowState* open_window();

// Display: the window opened (or, opened again, shown anew) for a frame
// buffer of this size; switching between the window and full screen.
void open_display(int width, int height, bool full_screen);
void switch_full_screen(WindowState& w);

// On X11, whether a window manager takes the window to full screen; true
// elsewhere.
bool system_full_screen_works(SDL_Window* window);

// Events: handles every pending event of the window.
void pump_events(WindowState& w);

// Present: whether anything is to be shown, showing it, and what a reading
// does first (the events, and a present overdue).
bool has_changes(const WindowState& w);
void present(WindowState& w);
void service(WindowState& w);

// Where the picture lies in the window as it is now.
Placement window_picture(const WindowState& w);

}  // namespace platform::sdl
