// The window's connection to the X server: losing it ends the program at
// once, and its socket is what the waits and repeated readings sleep on, so
// that an idle game makes few system calls.
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/internal/system_clock.h"
#include "platform/platform.h"
#include "platform/sdl/display.h"

namespace platform::sdl {
namespace {

#if defined(SDL_VIDEO_DRIVER_X11) && defined(LOOPCHASE_WINDOW_X11)
// Written once when the window opens, read by the handler.
char loss_message[512];
std::size_t loss_message_length = 0;

// Xlib's own handler prints its complaint and calls exit(), whose
// destructors then run into SDL with the connection gone (and could spin
// there). Nothing of the game is ever mid-write at this point: a save does
// not touch X. The program's own end (the recording's last lines, a watch's
// temporary folder) touches no X either, and is done first.
int end_on_lost_connection(::Display*) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, loss_message, loss_message_length);
    end_program();
    _exit(1);
}

::Display* x_display_of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        return info.info.x11.display;
    }
    return nullptr;
}
#endif

}  // namespace

DisplayLink link_to_display(SDL_Window* window, const std::string& program) {
    DisplayLink link;
#if defined(SDL_VIDEO_DRIVER_X11) && defined(LOOPCHASE_WINDOW_X11)
    ::Display* display = x_display_of(window);
    if (display == nullptr) {
        return link;
    }
    const std::string message =
        program + ": lost the connection to the X server " + DisplayString(display) + "\n";
    loss_message_length = std::min(message.size(), sizeof loss_message);
    std::memcpy(loss_message, message.data(), loss_message_length);
    if (loss_message_length == sizeof loss_message) {
        loss_message[sizeof loss_message - 1] = '\n';
    }
    XSetIOErrorHandler(end_on_lost_connection);
    link.display = display;
    link.socket = ConnectionNumber(display);
#else
    (void)window;
    (void)program;
#endif
    return link;
}

bool events_already_read(const DisplayLink& link) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(LOOPCHASE_WINDOW_X11)
    // The length of Xlib's queue as it stands, without the display's lock
    // that XEventsQueued takes for the same answer.
    return link.display != nullptr && XQLength(static_cast<::Display*>(link.display)) > 0;
#else
    (void)link;
    return false;
#endif
}

bool await_display(const DisplayLink& link, Nanoseconds wake) {
    if (link.socket < 0) {
        detail::sleep_until_ns(wake);
        return true;
    }
    pollfd socket{link.socket, POLLIN, 0};
    for (;;) {
        const Nanoseconds left = std::max<Nanoseconds>(wake - detail::monotonic_ns(), 0);
        const timespec timeout{static_cast<time_t>(left / 1'000'000'000),
                               static_cast<long>(left % 1'000'000'000)};
        const int ready = ppoll(&socket, 1, &timeout, nullptr);
        if (ready > 0) {
            return true;
        }
        if (ready == 0) {
            // Its time is up: ppoll's timeout runs on the monotonic clock
            // for at least its length from a moment after `left` was
            // measured, so the clock reads `wake` or later now.
            return false;
        }
        if (errno != EINTR) {
            detail::sleep_until_ns(wake);
            return true;
        }
    }
}

}  // namespace platform::sdl
