// The display of the window back end: the choice of video driver, the
// window opened with the program's name, full screen and back.
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/internal/recording.h"
#include "platform/internal/system_clock.h"
#include "platform/sdl/display.h"
#include "platform/sdl/gamepad.h"

namespace platform::sdl {
namespace {

// The program file's name without directory and extension.
std::string program_name() {
    std::string path;
    char link[4096];
    const ssize_t length = readlink("/proc/self/exe", link, sizeof link);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof link) {
        path.assign(link, static_cast<std::size_t>(length));
    }
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return name.empty() ? std::string("loopchase") : name;
}

// With no display at all SDL would still start, on a driver that shows
// nothing.
bool shows_anything(const char* video_driver) {
    return video_driver != nullptr && std::strcmp(video_driver, "offscreen") != 0 &&
           std::strcmp(video_driver, "dummy") != 0 && std::strcmp(video_driver, "evdev") != 0;
}

const char* environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Without its runtime directory Wayland cannot be reached, and trying
// prints a complaint of its own on standard error.
bool wayland_reachable() {
    const char* wayland_display = environment("WAYLAND_DISPLAY");
    return environment("XDG_RUNTIME_DIR") != nullptr ||
           (wayland_display != nullptr && wayland_display[0] == '/');
}

// The drivers SDL may try, in its own order, unless the user chose them.
void limit_video_drivers() {
    std::string drivers;
    for (int index = 0; index < SDL_GetNumVideoDrivers(); ++index) {
        const char* name = SDL_GetVideoDriver(index);
        if (!shows_anything(name) || (std::strcmp(name, "wayland") == 0 && !wayland_reachable())) {
            continue;
        }
        drivers += (drivers.empty() ? "" : ",") + std::string(name);
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

std::string missing_display_reason() {
    const char* x_display = environment("DISPLAY");
    const char* wayland_display = environment("WAYLAND_DISPLAY");
    const char* chosen_driver = environment("SDL_VIDEODRIVER");
    if (chosen_driver != nullptr) {
        return std::string("no display through SDL_VIDEODRIVER=") + chosen_driver;
    }
    if (x_display == nullptr && wayland_display == nullptr) {
        return "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    }
    std::string reason = "no display could be reached (";
    if (x_display != nullptr) {
        reason += std::string("DISPLAY=") + x_display;
    }
    if (wayland_display != nullptr) {
        reason +=
            std::string(x_display != nullptr ? ", " : "") + "WAYLAND_DISPLAY=" + wayland_display;
    }
    return reason + ")";
}

// The program's name; while a recording is watched, with a word that says so.
std::string window_title() {
    return detail::watching() ? program_name() + " - watching a recording" : program_name();
}

bool enter_full_screen(Display& display) {
    display.full_screen.system = system_full_screen_works(display.window);
    if (display.full_screen.system) {
        return SDL_SetWindowFullscreen(display.window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    }
    SDL_Rect bounds;
    const int display_index = SDL_GetWindowDisplayIndex(display.window);
    if (display_index < 0 || SDL_GetDisplayBounds(display_index, &bounds) != 0) {
        return false;
    }
    // Not resizable from here on, until a full screen made by a window
    // manager is left: a manager that comes back would take a resizable
    // window as large as the display for one to keep maximised.
    SDL_SetWindowResizable(display.window, SDL_FALSE);
    SDL_SetWindowBordered(display.window, SDL_FALSE);
    SDL_SetWindowSize(display.window, bounds.w, bounds.h);
    SDL_SetWindowPosition(display.window, bounds.x, bounds.y);
    return true;
}

// The window's size for the screen: the largest whole multiple of it that
// fits the display comfortably.
void window_size_for(SDL_Window* window, int width, int height, int& window_width,
                     int& window_height) {
    SDL_Rect usable;
    const int display_index = std::max(SDL_GetWindowDisplayIndex(window), 0);
    const int multiple = SDL_GetDisplayUsableBounds(display_index, &usable) == 0
                             ? comfortable_multiple(usable.w, usable.h, width, height)
                             : 1;
    window_width = width * multiple;
    window_height = height * multiple;
}

// Back to the window of the screen's size, centred, bordered. Full screen
// made by the window manager is left through it; when the manager has gone
// since, nobody would answer that, and the window is put back by hand too.
void leave_full_screen(Display& display) {
    if (display.full_screen.system) {
        SDL_SetWindowFullscreen(display.window, 0);
        if (system_full_screen_works(display.window)) {
            SDL_SetWindowResizable(display.window, SDL_TRUE);
            return;
        }
    }
    const detail::Screen& screen = detail::screen();
    const int display_index = std::max(SDL_GetWindowDisplayIndex(display.window), 0);
    SDL_SetWindowBordered(display.window, SDL_TRUE);
    int width = 0;
    int height = 0;
    window_size_for(display.window, screen.width, screen.height, width, height);
    SDL_SetWindowSize(display.window, width, height);
    SDL_SetWindowPosition(display.window, SDL_WINDOWPOS_CENTERED_DISPLAY(display_index),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display_index));
}

}  // namespace

void switch_full_screen(Display& display) {
    if (display.full_screen.on) {
        leave_full_screen(display);
        display.full_screen.on = false;
    } else {
        display.full_screen.on = enter_full_screen(display);
    }
    display.full_screen.wanted = display.full_screen.on;
    display.full_screen.next_switch_from = detail::monotonic_ns() + full_screen_settle_ns;
    display.damaged = true;
}

void follow_full_screen_presses(Display& display) {
    const FullScreen& full_screen = display.full_screen;
    if (full_screen.wanted != full_screen.on && detail::monotonic_ns() >= full_screen.next_switch_from) {
        switch_full_screen(display);
    }
}

[[noreturn]] void give_up_opening(const std::string& reason) {
    std::fprintf(stderr, "%s: cannot open the screen: %s\n", program_name().c_str(),
                 reason.c_str());
    std::fflush(stderr);
    std::exit(1);
}

Display::~Display() {
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
    if (video_started) {
        SDL_Quit();
    }
}

void open_window(Display& display, int width, int height, bool full_screen) {
    // Ctrl+C and SIGTERM end the program as they end any other; the window's
    // close box is a key stroke, and full screen survives losing the focus.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    limit_video_drivers();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        give_up_opening(missing_display_reason());
    }
    display.video_started = true;
    start_gamepads();
    const char* video_driver = SDL_GetCurrentVideoDriver();
    if (!shows_anything(video_driver)) {
        give_up_opening(missing_display_reason());
    }
    if (std::strcmp(video_driver, "x11") == 0) {
        // The X server's own image of the window, not one through OpenGL.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    display.window = SDL_CreateWindow(window_title().c_str(), SDL_WINDOWPOS_CENTERED,
                                      SDL_WINDOWPOS_CENTERED, width, height,
                                      SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (display.window == nullptr) {
        give_up_opening(std::string("no window: ") + SDL_GetError());
    }
    // The window's size also when it opens full screen: the size it has
    // when full screen is left.
    int window_width = width;
    int window_height = height;
    window_size_for(display.window, width, height, window_width, window_height);
    SDL_SetWindowSize(display.window, window_width, window_height);
    SDL_SetWindowPosition(display.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    display.link = link_to_display(display.window, program_name());
    display.full_screen.on = full_screen && enter_full_screen(display);
    display.full_screen.wanted = display.full_screen.on;
    SDL_ShowWindow(display.window);
    SDL_StopTextInput();
    display.damaged = true;
}

Placement window_picture(const Display& display) {
    const detail::Screen& screen = detail::screen();
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(display.window, &width, &height);
    return place_picture(width, height, screen.width, screen.height);
}

}  // namespace platform::sdl
