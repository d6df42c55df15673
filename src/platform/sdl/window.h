// The window back end's state and the procedures its files share: the
// display (display.cpp, x11_full_screen.cpp), the events (events.cpp), the
// present and its schedule (present.cpp) and the contract (backend.cpp).
//
// The game never asks for a frame to be shown. The waits copy the rows
// changed since the last present onto the window about every 10 ms and
// handle the window's events as they arrive; a long wait wakes up every
// 10 ms besides, so the window stays responsive however long it lasts. A
// reading handles the events that arrived since they were last looked at,
// unless that was less than a millisecond ago; a reading of the pointer made
// again with no wait since (a loop polling the mouse) first sleeps on the
// display for up to a millisecond, so that such a loop does not take a
// whole core.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <SDL.h>

#include <string>

#include "platform/backend.h"
#include "platform/internal/window_internal.h"
#include "platform/sdl/presenter.h"
#include "platform/sdl/x11_picture.h"

namespace platform::sdl {

// The picture is sent about every 10 ms. Inside a wait, from 9 ms after the
// last present on, when the present (taking as long as presents have been
// taking) still ends before the wait does, so that a frame loop keeps its
// period; a wait too short ever to hold a present sends it from 10 ms on.
// A reading sends it once 20 ms have passed without one while the program
// polls (reads the pointer again with no wait since).
constexpr Nanoseconds present_early_ns = 9 * ns_per_ms;
constexpr Nanoseconds present_period_ns = 10 * ns_per_ms;
constexpr Nanoseconds present_overdue_ns = 20 * ns_per_ms;
constexpr Nanoseconds present_margin_ns = 500'000;
constexpr Nanoseconds event_period_ns = 10 * ns_per_ms;
// Events looked at less than this long ago are not looked at again.
constexpr Nanoseconds events_fresh_ns = ns_per_ms;
// How long a repeated reading sleeps at most, waiting for the display.
constexpr Nanoseconds repeated_reading_sleep_ns = ns_per_ms;
// SDL's own event pump also settles things by time (a focus change is
// confirmed a moment after it arrives): it runs at least this often while
// the display is quiet.
constexpr Nanoseconds sdl_pump_period_ns = 100 * ns_per_ms;
constexpr Nanoseconds full_screen_settle_ns = 250 * ns_per_ms;

// The connection to the display: on X11 its socket (-1 elsewhere).
struct DisplayLink {
    void* display = nullptr;  // the X Display
    int socket = -1;
};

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
    // How full screen was entered: with a window manager the system's full
    // screen of the desktop works; on a bare X server the window becomes
    // borderless and as large as the display instead. Which one works is
    // looked at again at every switch: the window manager may come or go.
    bool system_full_screen = true;
    // What the Alt+Enter presses so far ask for. A window manager answers a
    // switch in its own time, and one sent before it has answered the one
    // before can leave the window in neither state; so a switch is made at
    // most every full_screen_settle_ns, and in a burst of presses the last
    // one wins.
    bool wanted_full_screen = false;
    Nanoseconds next_switch_from = 0;
    bool refresh_all = true;
    Nanoseconds last_present = 0;
    Nanoseconds present_cost = ns_per_ms;  // running mean of the time a present takes
    SentPointer sent_pointer;
    DisplayLink link;
    Nanoseconds last_pump = 0;        // SDL's event pump last ran
    Nanoseconds events_known_at = 0;  // pumped, or the display found quiet
    bool pointer_read_since_wait = false;
    bool polling = false;  // the pointer was read again since the last wait
    Presenter presenter;
    // The back end's own picture of the window (on X11 with shared memory);
    // refused once none could be made, and SDL's window surface used since.
    XPictureHandle x_picture;
    bool x_picture_refused = false;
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
// Makes the switch the presses asked for, when one is due.
void follow_full_screen_presses(WindowState& w);

// On X11, whether a window manager takes the window to full screen; true
// elsewhere.
bool system_full_screen_works(SDL_Window* window);

// On X11, the connection of the window: when it is lost the program ends
// at once, with one line on standard error and exit status 1.
DisplayLink link_to_display(SDL_Window* window, const std::string& program);
// Whether events have been read off the connection and wait to be taken.
bool events_already_read(const DisplayLink& link);
// Sleeps until something arrives on the connection (true) or `wake` has
// come (false). Without a connection to watch, sleeps until `wake` and says
// true: anything may have arrived.
bool await_display(const DisplayLink& link, Nanoseconds wake);

// Events: handles every pending event of the window.
void pump_events(WindowState& w);
// For a reading: the events that arrived since they were last looked at,
// unless that was less than events_fresh_ns ago.
void catch_up_events(WindowState& w);
// Sleeps until `wake`, or less when something arrives, handling it.
void sleep_for_events(WindowState& w, Nanoseconds wake);
// A reading made again with no wait since: the display is given up to
// repeated_reading_sleep_ns to say something first.
void await_repeated_reading(WindowState& w);

// Present: whether anything is to be shown, showing it, and what a reading
// does first (the events, and a present overdue).
bool has_changes(const WindowState& w);
void present(WindowState& w);
void service(WindowState& w);

// What the picture is painted on: the back end's own picture of the window
// or SDL's window surface; null when there is none just now.
SDL_Surface* window_canvas(WindowState& w);

// Where the picture lies in the window as it is now.
Placement window_picture(const WindowState& w);

}  // namespace platform::sdl
