// The window back end: the frame buffer shown in an SDL2 window, the mouse
// and keyboard read from it, waits on the system's monotonic clock.
//
// The game never asks for a frame to be shown. Every platform call that
// reads input or waits pumps the window's events, and the waits copy the
// rows that changed since the last time onto the window about every 10 ms;
// a long wait wakes up every 10 ms to do the same, so the window stays
// responsive however long it lasts.
//
// The picture goes to the window's own surface (on X11 a shared-memory
// image) with nearest-pixel scaling done here, and only the changed rows
// are sent. That costs a few per cent of a core during a run even where
// OpenGL is only emulated in software, which a renderer with a texture
// upload and a full present every 10 ms does not manage.
#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11) && defined(LOOPCHASE_WINDOW_X11)
#include <X11/Xatom.h>
#endif
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "screen.h"
#include "window_internal.h"

namespace platform {
namespace {

using Nanoseconds = std::int64_t;
constexpr Nanoseconds ns_per_ms = 1'000'000;
constexpr Nanoseconds ns_per_second = 1'000'000'000;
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
// How long a reading keeps returning the position set by set_mouse when the
// pointer's own report of the move does not arrive.
constexpr Nanoseconds warp_settle_ns = 250 * ns_per_ms;
// Dirty rows closer together than this are sent as one rectangle.
constexpr int row_gap_merged = 8;

Nanoseconds monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<Nanoseconds>(now.tv_sec) * ns_per_second + now.tv_nsec;
}

void sleep_until_ns(Nanoseconds wake) {
    timespec at{};
    at.tv_sec = static_cast<time_t>(wake / ns_per_second);
    at.tv_nsec = static_cast<long>(wake % ns_per_second);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

// Keys -------------------------------------------------------------------

struct KeyCode {
    SDL_Scancode key;
    int pc;  // PC scan code, set 1; keys with an E0 prefix share the low byte
};

constexpr KeyCode key_codes[] = {
    {SDL_SCANCODE_ESCAPE, 1},
    {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},
    {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},
    {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},
    {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},
    {SDL_SCANCODE_W, 17},
    {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20},
    {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},
    {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},
    {SDL_SCANCODE_KP_ENTER, 28},
    {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_RCTRL, 29},
    {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},
    {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_NONUSHASH, 43},
    {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_KP_DIVIDE, 53},
    {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55},
    {SDL_SCANCODE_PRINTSCREEN, 55},
    {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_RALT, 56},
    {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59},
    {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65},
    {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_KP_7, 71},
    {SDL_SCANCODE_HOME, 71},
    {SDL_SCANCODE_KP_8, 72},
    {SDL_SCANCODE_UP, 72},
    {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_PAGEUP, 73},
    {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_LEFT, 75},
    {SDL_SCANCODE_KP_5, 76},
    {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_RIGHT, 77},
    {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_1, 79},
    {SDL_SCANCODE_END, 79},
    {SDL_SCANCODE_KP_2, 80},
    {SDL_SCANCODE_DOWN, 80},
    {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_PAGEDOWN, 81},
    {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_INSERT, 82},
    {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_DELETE, 83},
    {SDL_SCANCODE_NONUSBACKSLASH, 86},
    {SDL_SCANCODE_F11, 87},
    {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_LGUI, 91},
    {SDL_SCANCODE_RGUI, 92},
    {SDL_SCANCODE_APPLICATION, 93},
    {SDL_SCANCODE_INTERNATIONAL2, 112},
    {SDL_SCANCODE_INTERNATIONAL1, 115},
    {SDL_SCANCODE_INTERNATIONAL4, 121},
    {SDL_SCANCODE_INTERNATIONAL5, 123},
    {SDL_SCANCODE_INTERNATIONAL3, 125},
};

bool is_between(SDL_Scancode key, SDL_Scancode first, SDL_Scancode last) {
    return key >= first && key <= last;
}

// Every key that types a character (Esc, Enter, Backspace and Tab among
// them), the cursor keys, the function keys and the keypad; never a
// modifier or a lock key alone.
bool registers_stroke(const SDL_Keysym& key) {
    if (key.sym != SDLK_UNKNOWN && (key.sym & SDLK_SCANCODE_MASK) == 0) {
        return true;
    }
    const SDL_Scancode code = key.scancode;
    return is_between(code, SDL_SCANCODE_F1, SDL_SCANCODE_F12) ||
           is_between(code, SDL_SCANCODE_F13, SDL_SCANCODE_F24) ||
           is_between(code, SDL_SCANCODE_INSERT, SDL_SCANCODE_UP) ||
           is_between(code, SDL_SCANCODE_KP_DIVIDE, SDL_SCANCODE_KP_PERIOD);
}

bool is_full_screen_switch(const SDL_Keysym& key) {
    return (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER) &&
           (key.mod & KMOD_ALT) != 0;
}

// Where the picture lies in the window --------------------------------------

struct Placement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The largest picture of the screen's aspect that fits; a whole-number scale
// instead when one still fills three quarters of that, so that every screen
// pixel becomes a block of the same size. Centred, the rest black.
Placement place_picture(int window_width, int window_height, int screen_width, int screen_height) {
    Placement picture;
    if (window_width <= 0 || window_height <= 0 || screen_width <= 0 || screen_height <= 0) {
        return picture;
    }
    const double fit = std::min(static_cast<double>(window_width) / screen_width,
                                static_cast<double>(window_height) / screen_height);
    const double whole = std::floor(fit);
    if (whole >= 1.0 && whole >= 0.75 * fit) {
        picture.width = screen_width * static_cast<int>(whole);
        picture.height = screen_height * static_cast<int>(whole);
    } else if (static_cast<long long>(window_width) * screen_height <=
               static_cast<long long>(window_height) * screen_width) {
        picture.width = window_width;
        picture.height =
            static_cast<int>(static_cast<long long>(window_width) * screen_height / screen_width);
    } else {
        picture.height = window_height;
        picture.width =
            static_cast<int>(static_cast<long long>(window_height) * screen_width / screen_height);
    }
    picture.width = std::max(picture.width, 1);
    picture.height = std::max(picture.height, 1);
    picture.x = (window_width - picture.width) / 2;
    picture.y = (window_height - picture.height) / 2;
    return picture;
}

// The screen pixel under a window position, clamped to the screen (the
// black bars read as the nearest edge).
int screen_position(int window_position, int picture_start, int picture_size, int screen_size) {
    const long long offset = static_cast<long long>(window_position) - picture_start;
    const long long position = offset < 0 ? -1 : offset * screen_size / picture_size;
    return static_cast<int>(std::clamp<long long>(position, 0, screen_size - 1));
}

// The window position at the middle of a screen pixel's block.
int window_position(int screen_pos, int picture_start, int picture_size, int screen_size) {
    return picture_start +
           static_cast<int>((2LL * screen_pos + 1) * picture_size / (2LL * screen_size));
}

// The picture on the window surface -----------------------------------------

struct Presenter {
    SDL_Surface* surface = nullptr;
    int surface_width = 0;
    int surface_height = 0;
    Uint32 surface_format = SDL_PIXELFORMAT_UNKNOWN;
    Placement picture;
    std::vector<Uint32> colour_of;       // surface pixel of every 5-6-5 value
    std::vector<int> source_column;      // screen column of every picture column
    std::vector<int> first_picture_row;  // per screen row, and one past the last
    std::vector<SDL_Rect> rectangles;
};

bool is_laid_out_for(const Presenter& presenter, const SDL_Surface* surface,
                     const detail::Screen& screen) {
    return presenter.surface == surface && presenter.surface_width == surface->w &&
           presenter.surface_height == surface->h &&
           presenter.surface_format == surface->format->format &&
           presenter.source_column.size() == static_cast<std::size_t>(presenter.picture.width) &&
           presenter.first_picture_row.size() == static_cast<std::size_t>(screen.height) + 1;
}

void lay_out(Presenter& presenter, SDL_Surface* surface, const detail::Screen& screen) {
    if (presenter.surface_format != surface->format->format || presenter.colour_of.empty()) {
        presenter.colour_of.resize(1u << 16);
        for (std::uint32_t value = 0; value < (1u << 16); ++value) {
            const std::uint32_t rgb = detail::widen_565(static_cast<std::uint16_t>(value));
            presenter.colour_of[value] =
                SDL_MapRGB(surface->format, (rgb >> 16) & 0xFFu, (rgb >> 8) & 0xFFu, rgb & 0xFFu);
        }
    }
    presenter.surface = surface;
    presenter.surface_width = surface->w;
    presenter.surface_height = surface->h;
    presenter.surface_format = surface->format->format;
    presenter.picture = place_picture(surface->w, surface->h, screen.width, screen.height);
    const Placement& picture = presenter.picture;
    presenter.source_column.resize(static_cast<std::size_t>(picture.width));
    for (int column = 0; column < picture.width; ++column) {
        presenter.source_column[static_cast<std::size_t>(column)] =
            static_cast<int>(static_cast<long long>(column) * screen.width / picture.width);
    }
    // Picture row r shows screen row floor(r * height / picture height), so
    // screen row y covers the picture rows from ceil(y * picture height / height).
    presenter.first_picture_row.resize(static_cast<std::size_t>(screen.height) + 1);
    for (int row = 0; row <= screen.height; ++row) {
        presenter.first_picture_row[static_cast<std::size_t>(row)] = static_cast<int>(
            (static_cast<long long>(row) * picture.height + screen.height - 1) / screen.height);
    }
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
}

template <typename Pixel>
void paint_picture_row(const Presenter& presenter, const std::uint16_t* source, int source_width,
                       std::uint8_t* row_start) {
    Pixel* target = reinterpret_cast<Pixel*>(row_start) + presenter.picture.x;
    const Uint32* colour_of = presenter.colour_of.data();
    const int width = presenter.picture.width;
    if (width == source_width) {
        for (int column = 0; column < width; ++column) {
            target[column] = static_cast<Pixel>(colour_of[source[column]]);
        }
        return;
    }
    const int* source_column = presenter.source_column.data();
    for (int column = 0; column < width; ++column) {
        target[column] = static_cast<Pixel>(colour_of[source[source_column[column]]]);
    }
}

// Surfaces of 1 or 3 bytes per pixel, little-endian as SDL stores them.
void paint_picture_row_bytes(const Presenter& presenter, const std::uint16_t* source,
                             std::uint8_t* row_start, int bytes_per_pixel) {
    std::uint8_t* target = row_start + presenter.picture.x * bytes_per_pixel;
    for (int column = 0; column < presenter.picture.width; ++column) {
        const Uint32 pixel = presenter.colour_of[source[presenter.source_column[column]]];
        for (int byte = 0; byte < bytes_per_pixel; ++byte) {
            target[column * bytes_per_pixel + byte] =
                static_cast<std::uint8_t>(pixel >> (8 * byte));
        }
    }
}

void paint_screen_row(const Presenter& presenter, const detail::Screen& screen, int y) {
    SDL_Surface* surface = presenter.surface;
    const int from = presenter.first_picture_row[static_cast<std::size_t>(y)];
    const int to = presenter.first_picture_row[static_cast<std::size_t>(y) + 1];
    if (from >= to) {
        return;
    }
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
    const int bytes_per_pixel = surface->format->BytesPerPixel;
    std::uint8_t* first_row =
        pixels + static_cast<std::ptrdiff_t>(presenter.picture.y + from) * surface->pitch;
    const std::uint16_t* source = screen.pixels.data() + static_cast<std::size_t>(y) * screen.width;
    switch (bytes_per_pixel) {
        case 4:
            paint_picture_row<Uint32>(presenter, source, screen.width, first_row);
            break;
        case 2:
            paint_picture_row<Uint16>(presenter, source, screen.width, first_row);
            break;
        default:
            paint_picture_row_bytes(presenter, source, first_row, bytes_per_pixel);
            break;
    }
    const std::size_t row_offset = static_cast<std::size_t>(presenter.picture.x) * bytes_per_pixel;
    const std::size_t row_bytes =
        static_cast<std::size_t>(presenter.picture.width) * bytes_per_pixel;
    for (int row = from + 1; row < to; ++row) {
        std::memcpy(pixels +
                        static_cast<std::ptrdiff_t>(presenter.picture.y + row) * surface->pitch +
                        row_offset,
                    first_row + row_offset, row_bytes);
    }
}

SDL_Rect picture_rows(const Presenter& presenter, int first_screen_row, int last_screen_row) {
    const int from = presenter.first_picture_row[static_cast<std::size_t>(first_screen_row)];
    const int to = presenter.first_picture_row[static_cast<std::size_t>(last_screen_row) + 1];
    return {presenter.picture.x, presenter.picture.y + from, presenter.picture.width, to - from};
}

// The window ----------------------------------------------------------------

struct PendingWarp {
    bool active = false;
    int x = 0;  // screen pixels, the reading to give
    int y = 0;
    int window_x = 0;  // where the pointer was sent
    int window_y = 0;
    Nanoseconds until = 0;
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
    bool stroke_registered = false;
    Nanoseconds last_present = 0;
    Nanoseconds present_cost = ns_per_ms;  // running mean of the time a present takes
    Nanoseconds wait_deadline = 0;         // where the last wait ended, 0 for none
    PendingWarp warp;
    Presenter presenter;
    detail::PresentReport last_present_report;  // for the benchmarks
    detail::PresentTotals present_totals;

    WindowState() = default;
    WindowState(const WindowState&) = delete;
    WindowState& operator=(const WindowState&) = delete;
    ~WindowState() {
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        if (video_started) {
            SDL_Quit();
        }
    }
};

WindowState& state() {
    static WindowState the_state;
    return the_state;
}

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

[[noreturn]] void give_up_opening(const std::string& reason) {
    std::fprintf(stderr, "%s: cannot open the screen: %s\n", program_name().c_str(),
                 reason.c_str());
    std::fflush(stderr);
    std::exit(1);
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

#if defined(SDL_VIDEO_DRIVER_X11) && defined(LOOPCHASE_WINDOW_X11)
int ignore_x_error(::Display*, XErrorEvent*) { return 0; }

// The first value of a 32-bit property, or 0.
unsigned long first_property_value(::Display* display, ::Window window, Atom property, Atom type) {
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actual_type, &format,
                           &count, &left, &data) == Success &&
        actual_type == type && format == 32 && count == 1 && data != nullptr) {
        value = *reinterpret_cast<unsigned long*>(data);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return value;
}

bool root_supports(::Display* display, Atom feature) {
    const ::Window root = DefaultRootWindow(display);
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), 0, 4096,
                           False, XA_ATOM, &actual_type, &format, &count, &left,
                           &data) == Success &&
        actual_type == XA_ATOM && format == 32 && data != nullptr) {
        const auto* atoms = reinterpret_cast<const unsigned long*>(data);
        found = std::find(atoms, atoms + count, feature) != atoms + count;
    }
    if (data != nullptr) {
        XFree(data);
    }
    return found;
}

// A window manager that follows the EWMH and knows full-screen windows.
bool x11_window_manager_goes_full_screen(::Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const auto previous_handler = XSetErrorHandler(ignore_x_error);
    const unsigned long manager =
        first_property_value(display, DefaultRootWindow(display), check, XA_WINDOW);
    const bool alive =
        manager != 0 && first_property_value(display, manager, check, XA_WINDOW) == manager;
    const bool goes_full_screen =
        alive && root_supports(display, XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
    XSync(display, False);
    XSetErrorHandler(previous_handler);
    return goes_full_screen;
}
#endif

bool system_full_screen_works(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(LOOPCHASE_WINDOW_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        return x11_window_manager_goes_full_screen(info.info.x11.display);
    }
#else
    (void)window;
#endif
    return true;
}

bool enter_full_screen(WindowState& w) {
    if (w.system_full_screen) {
        return SDL_SetWindowFullscreen(w.window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    }
    SDL_Rect bounds;
    const int display_index = SDL_GetWindowDisplayIndex(w.window);
    if (display_index < 0 || SDL_GetDisplayBounds(display_index, &bounds) != 0) {
        return false;
    }
    SDL_SetWindowBordered(w.window, SDL_FALSE);
    SDL_SetWindowSize(w.window, bounds.w, bounds.h);
    SDL_SetWindowPosition(w.window, bounds.x, bounds.y);
    return true;
}

void leave_full_screen(WindowState& w) {
    const detail::Screen& screen = detail::screen();
    if (w.system_full_screen) {
        SDL_SetWindowFullscreen(w.window, 0);
        return;
    }
    const int display_index = std::max(SDL_GetWindowDisplayIndex(w.window), 0);
    SDL_SetWindowBordered(w.window, SDL_TRUE);
    SDL_SetWindowSize(w.window, screen.width, screen.height);
    SDL_SetWindowPosition(w.window, SDL_WINDOWPOS_CENTERED_DISPLAY(display_index),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display_index));
}

void switch_full_screen(WindowState& w) {
    if (w.full_screen) {
        leave_full_screen(w);
        w.full_screen = false;
    } else {
        w.full_screen = enter_full_screen(w);
    }
    w.refresh_all = true;
}

void handle_event(WindowState& w, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            w.stroke_registered = true;
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    w.stroke_registered = true;
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    w.refresh_all = true;
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN:
            if (is_full_screen_switch(event.key.keysym)) {
                if (event.key.repeat == 0) {
                    switch_full_screen(w);
                }
            } else if (registers_stroke(event.key.keysym)) {
                w.stroke_registered = true;
            }
            break;
        case SDL_MOUSEMOTION:
            if (w.warp.active && event.motion.x == w.warp.window_x &&
                event.motion.y == w.warp.window_y) {
                w.warp.active = false;
            }
            break;
        default:
            break;
    }
}

void pump_events(WindowState& w) {
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        handle_event(w, event);
    }
}

bool has_changes(const WindowState& w) { return w.refresh_all || detail::screen().any_row_changed; }

// Copies the changed rows (or, after an exposure or a new size, everything)
// onto the window.
void present(WindowState& w) {
    detail::Screen& screen = detail::screen();
    if (!has_changes(w)) {
        return;
    }
    const Nanoseconds started = monotonic_ns();
    SDL_Surface* surface = SDL_GetWindowSurface(w.window);
    if (surface == nullptr || surface->w <= 0 || surface->h <= 0 || !screen.open) {
        return;
    }
    Presenter& presenter = w.presenter;
    bool everything = w.refresh_all;
    if (!is_laid_out_for(presenter, surface, screen)) {
        lay_out(presenter, surface, screen);
        everything = true;
    }
    const bool locked = SDL_MUSTLOCK(surface);
    if (locked && SDL_LockSurface(surface) != 0) {
        return;
    }
    presenter.rectangles.clear();
    int rows_painted = 0;
    int run_start = -1;
    int run_end = -1;
    for (int y = 0; y < screen.height; ++y) {
        if (!everything && screen.row_changed[static_cast<std::size_t>(y)] == 0) {
            continue;
        }
        paint_screen_row(presenter, screen, y);
        ++rows_painted;
        if (run_start >= 0 && y - run_end > row_gap_merged) {
            presenter.rectangles.push_back(picture_rows(presenter, run_start, run_end));
            run_start = -1;
        }
        if (run_start < 0) {
            run_start = y;
        }
        run_end = y;
    }
    if (run_start >= 0) {
        presenter.rectangles.push_back(picture_rows(presenter, run_start, run_end));
    }
    if (locked) {
        SDL_UnlockSurface(surface);
    }
    if (everything) {
        SDL_UpdateWindowSurface(w.window);
    } else {
        std::erase_if(presenter.rectangles, [](const SDL_Rect& r) { return r.h <= 0; });
        if (!presenter.rectangles.empty()) {
            SDL_UpdateWindowSurfaceRects(w.window, presenter.rectangles.data(),
                                         static_cast<int>(presenter.rectangles.size()));
        }
    }
    w.last_present_report.rows = rows_painted;
    w.last_present_report.rectangles =
        everything ? 1 : static_cast<int>(presenter.rectangles.size());
    w.last_present_report.whole_window = everything;
    ++w.present_totals.presents;
    w.present_totals.rows += rows_painted;
    std::fill(screen.row_changed.begin(), screen.row_changed.end(), std::uint8_t{0});
    screen.any_row_changed = false;
    w.refresh_all = false;
    w.last_present = monotonic_ns();
    w.present_cost += (w.last_present - started - w.present_cost) / 8;
}

// What every reading does first: the window's events, and the picture when
// no wait has sent it for a while.
void service(WindowState& w) {
    pump_events(w);
    if (has_changes(w) && monotonic_ns() - w.last_present >= present_overdue_ns) {
        present(w);
    }
}

bool present_fits(const WindowState& w, Nanoseconds start, Nanoseconds deadline) {
    return start + w.present_cost + present_margin_ns <= deadline;
}

WindowState* open_window() {
    WindowState& w = state();
    return w.window != nullptr ? &w : nullptr;
}

void wait_until(Nanoseconds deadline) {
    WindowState* w = open_window();
    const bool holds_a_present = w != nullptr && present_fits(*w, monotonic_ns(), deadline);
    for (;;) {
        Nanoseconds now = monotonic_ns();
        if (now >= deadline) {
            return;
        }
        if (w == nullptr) {
            sleep_until_ns(deadline);
            continue;
        }
        pump_events(*w);
        if (has_changes(*w)) {
            const Nanoseconds since_present = now - w->last_present;
            const bool due = holds_a_present ? since_present >= present_early_ns &&
                                                   present_fits(*w, now, deadline)
                                             : since_present >= present_period_ns;
            if (due || since_present >= present_overdue_ns) {
                present(*w);
                now = monotonic_ns();
                if (now >= deadline) {
                    return;
                }
            }
        }
        Nanoseconds wake = now + event_period_ns;
        if (has_changes(*w)) {
            const Nanoseconds present_from = std::max(now, w->last_present + present_early_ns);
            if (present_fits(*w, present_from, deadline)) {
                wake = std::min(wake, present_from);
            }
        }
        // At least 1 ms of sleep: a present that could not be made (no
        // window surface just now) is not retried in a busy loop.
        sleep_until_ns(std::min(deadline, std::max(wake, now + ns_per_ms)));
    }
}

Placement window_picture(const WindowState& w) {
    const detail::Screen& screen = detail::screen();
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(w.window, &width, &height);
    return place_picture(width, height, screen.width, screen.height);
}

}  // namespace

// The platform operations this back end serves ----------------------------

namespace detail {

void open_display(int width, int height, bool full_screen) {
    WindowState& w = state();
    if (w.window != nullptr) {
        // Opened again: same window, the new frame buffer shown in full.
        if (full_screen != w.full_screen) {
            switch_full_screen(w);
        }
        w.presenter = Presenter{};
        w.refresh_all = true;
        pump_events(w);
        present(w);
        return;
    }
    // Ctrl+C and SIGTERM end the program as they end any other; the window's
    // close box is a key stroke, and full screen survives losing the focus.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    limit_video_drivers();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        give_up_opening(missing_display_reason());
    }
    w.video_started = true;
    const char* video_driver = SDL_GetCurrentVideoDriver();
    if (!shows_anything(video_driver)) {
        give_up_opening(missing_display_reason());
    }
    if (std::strcmp(video_driver, "x11") == 0) {
        // The X server's own image of the window, not one through OpenGL.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    w.window = SDL_CreateWindow(program_name().c_str(), SDL_WINDOWPOS_CENTERED,
                                SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_HIDDEN);
    if (w.window == nullptr) {
        give_up_opening(std::string("no window: ") + SDL_GetError());
    }
    w.system_full_screen = system_full_screen_works(w.window);
    w.full_screen = full_screen && enter_full_screen(w);
    SDL_ShowWindow(w.window);
    SDL_StopTextInput();
    if (SDL_GetWindowSurface(w.window) == nullptr) {
        give_up_opening(std::string("no picture for the window: ") + SDL_GetError());
    }
    w.refresh_all = true;
    pump_events(w);
    present(w);
}

}  // namespace detail

namespace detail {

PresentReport present_now() {
    WindowState* w = open_window();
    if (w == nullptr) {
        return {};
    }
    pump_events(*w);
    w->last_present_report = {};
    const Nanoseconds started = monotonic_ns();
    present(*w);
    PresentReport report = w->last_present_report;
    report.nanoseconds = monotonic_ns() - started;
    return report;
}

PresentTotals present_totals() { return state().present_totals; }

}  // namespace detail

MouseReading read_mouse() {
    constexpr MouseReading no_reading{-1, -1, -1, -1, -1};
    WindowState* w = open_window();
    if (w == nullptr) {
        return no_reading;
    }
    service(*w);
    if (w->warp.active && monotonic_ns() > w->warp.until) {
        w->warp.active = false;
    }
    if (SDL_GetKeyboardFocus() != w->window ||
        (!w->warp.active && SDL_GetMouseFocus() != w->window)) {
        return no_reading;
    }
    int window_x = 0;
    int window_y = 0;
    const Uint32 sdl_buttons = SDL_GetMouseState(&window_x, &window_y);
    const std::int32_t buttons = ((sdl_buttons & SDL_BUTTON_LMASK) != 0 ? 1 : 0) +
                                 ((sdl_buttons & SDL_BUTTON_RMASK) != 0 ? 2 : 0) +
                                 ((sdl_buttons & SDL_BUTTON_MMASK) != 0 ? 4 : 0);
    if (w->warp.active) {
        return {w->warp.x, w->warp.y, 0, buttons, 0};
    }
    const detail::Screen& screen = detail::screen();
    const Placement picture = window_picture(*w);
    if (picture.width <= 0 || picture.height <= 0) {
        return no_reading;
    }
    return {screen_position(window_x, picture.x, picture.width, screen.width),
            screen_position(window_y, picture.y, picture.height, screen.height), 0, buttons, 0};
}

void set_mouse(int x, int y, int visibility, int confinement) {
    WindowState* w = open_window();
    if (w == nullptr) {
        return;
    }
    SDL_ShowCursor(visibility == 0 ? SDL_DISABLE : SDL_ENABLE);
    if (confinement >= 0) {
        SDL_SetWindowMouseGrab(w->window, confinement != 0 ? SDL_TRUE : SDL_FALSE);
    }
    service(*w);
    // The pointer is not taken away from another program's window.
    if (SDL_GetKeyboardFocus() != w->window) {
        return;
    }
    const detail::Screen& screen = detail::screen();
    const Placement picture = window_picture(*w);
    if (picture.width <= 0 || picture.height <= 0) {
        return;
    }
    const int screen_x = std::clamp(x, 0, screen.width - 1);
    const int screen_y = std::clamp(y, 0, screen.height - 1);
    const int target_x = window_position(screen_x, picture.x, picture.width, screen.width);
    const int target_y = window_position(screen_y, picture.y, picture.height, screen.height);
    int pointer_x = 0;
    int pointer_y = 0;
    SDL_GetMouseState(&pointer_x, &pointer_y);
    if (SDL_GetMouseFocus() == w->window && pointer_x == target_x && pointer_y == target_y) {
        w->warp.active = false;
        return;
    }
    SDL_WarpMouseInWindow(w->window, target_x, target_y);
    w->warp = {true, screen_x, screen_y, target_x, target_y, monotonic_ns() + warp_settle_ns};
}

std::int8_t is_key_down(int scan_code) {
    WindowState* w = open_window();
    if (w == nullptr) {
        return 0;
    }
    service(*w);
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    for (const KeyCode& key : key_codes) {
        if (key.pc == scan_code && keys[key.key] != 0) {
            return -1;
        }
    }
    return 0;
}

// A wait ends at a deadline counted from where the previous wait ended, as
// long as that is still ahead: a frame loop then keeps its period whatever
// the drawing and the presents in between cost.
void wait_uninterruptible(int milliseconds) {
    WindowState& w = state();
    if (milliseconds <= 0) {
        if (w.window != nullptr) {
            service(w);
        }
        return;
    }
    const Nanoseconds length = static_cast<Nanoseconds>(milliseconds) * ns_per_ms;
    const Nanoseconds now = monotonic_ns();
    Nanoseconds deadline = w.wait_deadline + length;
    if (w.wait_deadline == 0 || deadline <= now) {
        deadline = now + length;
    }
    w.wait_deadline = deadline;
    wait_until(deadline);
}

void wait_interruptible(int milliseconds) {
    if (milliseconds < 100) {
        wait_uninterruptible(milliseconds);
        return;
    }
    WindowState& w = state();
    for (int remaining = milliseconds; remaining > 0; remaining -= 50) {
        if (w.window != nullptr) {
            pump_events(w);
        }
        if (w.stroke_registered) {
            w.stroke_registered = false;
            return;
        }
        wait_uninterruptible(std::min(remaining, 50));
    }
}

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
            monotonic_ns(),
        };
    }();
    return anchor.epoch_seconds + static_cast<double>(monotonic_ns() - anchor.monotonic) /
                                      static_cast<double>(ns_per_second);
}

}  // namespace platform
