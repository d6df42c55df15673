// The display of the window back end: the SDL window, full screen and back,
// and on X11 the connection the waits sleep on (display.cpp,
// x11_full_screen.cpp, x11_connection.cpp).
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <SDL.h>

#include <string>

#include "platform/backend.h"
#include "platform/sdl/placement.h"

namespace platform::sdl {

constexpr Nanoseconds full_screen_settle_ns = 250 * ns_per_ms;

// The connection to the display: on X11 its socket (-1 elsewhere).
struct DisplayLink {
    void* display = nullptr;  // the X Display
    int socket = -1;
    // What arrives on the socket raises SIGIO for the game's thread, which
    // keeps it blocked and takes it in the waits.
    bool signals_arrivals = false;
};

struct FullScreen {
    bool on = false;
    // How full screen was entered: with a window manager the system's full
    // screen of the desktop works; on a bare X server the window becomes
    // borderless and as large as the display instead. Which one works is
    // looked at again at every switch: the window manager may come or go.
    bool system = true;
    // What the Alt+Enter presses so far ask for. A window manager answers a
    // switch in its own time, and one sent before it has answered the one
    // before can leave the window in neither state; so a switch is made at
    // most every full_screen_settle_ns, and in a burst of presses the last
    // one wins.
    bool wanted = false;
    Nanoseconds next_switch_from = 0;
};

struct Display {
    bool video_started = false;
    SDL_Window* window = nullptr;
    FullScreen full_screen;
    DisplayLink link;
    // What the window shows is lost (it is new, exposed, resized or
    // switched): the next present paints and sends everything.
    bool damaged = true;

    Display() = default;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    ~Display();
};

// Starts SDL's video and opens the hidden window for a frame buffer of this
// size, then shows it, as a full screen when asked and possible. Ends the
// program with a message when no display can be reached.
void open_window(Display& display, int width, int height, bool full_screen);

// Ends the program, with a message, for a window that cannot be shown.
[[noreturn]] void give_up_opening(const std::string& reason);

void switch_full_screen(Display& display);
// Makes the switch the presses asked for, when one is due.
void follow_full_screen_presses(Display& display);

// On X11, whether a window manager takes the window to full screen; true
// elsewhere.
bool system_full_screen_works(SDL_Window* window);

// Where the picture lies in the window as it is now.
Placement window_picture(const Display& display);

// On X11, the connection of the window: when it is lost the program ends
// at once, with one line on standard error and exit status 1.
DisplayLink link_to_display(SDL_Window* window, const std::string& program);
// Whether events have been read off the connection and wait to be taken.
bool events_already_read(const DisplayLink& link);
// Sleeps until something arrives on the connection (true) or `wake` has
// come (false). Without a connection to watch, sleeps until `wake` and says
// true: anything may have arrived.
bool await_display(const DisplayLink& link, Nanoseconds wake);

}  // namespace platform::sdl
