// The window-manager check on X11: whether a window manager that follows
// the EWMH is running and takes windows to full screen. Without one, the
// system's full screen of the desktop leaves the window as it is.
#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11) && defined(LOOPCHASE_WINDOW_X11)
#include <X11/Xatom.h>
#endif

#include <algorithm>

#include "platform/sdl/display.h"

namespace platform::sdl {
namespace {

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

}  // namespace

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

}  // namespace platform::sdl
