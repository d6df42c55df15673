// The window's connection to the X server: losing it ends the program at
// once, and what arrives on its socket is what the waits and repeated
// readings sleep on, so that an idle game makes few system calls.
//
// A sleep on the socket itself (ppoll) costs the kernel the file's lookup
// and its wait queue each time, several microseconds once the sleep has
// left them out of the cache: as much as the rest of a title page's pass.
// So the socket raises SIGIO for the game's thread instead, which keeps
// the signal blocked and sleeps in sigtimedwait, on no file. The signal
// stays pending from its arrival to the wait that takes it, and a wait
// that takes one pumps every event there is; without the signal (another
// handler for it, or a socket that will not raise it) the waits ppoll.
#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

const sigset_t& arrival_signal() {
    static const sigset_t set = [] {
        sigset_t io;
        sigemptyset(&io);
        sigaddset(&io, SIGIO);
        return io;
    }();
    return set;
}

#if defined(SDL_VIDEO_DRIVER_X11) && defined(LOOPCHASE_WINDOW_X11)
// The handler never runs while the signal is blocked; it is there so that
// SIGIO would not end the program if it were ever let through.
void on_arrival(int) {}

// Arrivals on the socket raise SIGIO for this thread, blocked; false when
// SIGIO has a handler of someone else's or the socket will not raise it.
bool signal_arrivals(int socket) {
    struct sigaction previous {};
    if (sigaction(SIGIO, nullptr, &previous) != 0 || (previous.sa_flags & SA_SIGINFO) != 0 ||
        (previous.sa_handler != SIG_DFL && previous.sa_handler != on_arrival)) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = on_arrival;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    const sigset_t& arrival = arrival_signal();
    const f_owner_ex owner{F_OWNER_TID, gettid()};
    const int flags = fcntl(socket, F_GETFL);
    return flags >= 0 && sigaction(SIGIO, &action, nullptr) == 0 &&
           pthread_sigmask(SIG_BLOCK, &arrival, nullptr) == 0 &&
           fcntl(socket, F_SETOWN_EX, &owner) == 0 && fcntl(socket, F_SETFL, flags | O_ASYNC) == 0;
}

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
    link.signals_arrivals = signal_arrivals(link.socket);
#else
    (void)window;
    (void)program;
#endif
    return link;
}

bool events_already_read(const DisplayLink& link) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(LOOPCHASE_WINDOW_X11)
    // The length of Xlib's queue as it stands, without the display's lock
    // that XEventsQueued takes for the same answer (and read in place, as
    // Xlib's own macro reads it, not through a call into the library).
    return link.display != nullptr && QLength(static_cast<::Display*>(link.display)) > 0;
#else
    (void)link;
    return false;
#endif
}

namespace {

timespec time_left_until(Nanoseconds wake) {
    const Nanoseconds left = std::max<Nanoseconds>(wake - detail::monotonic_ns(), 0);
    return {static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
}

// One try of a sleep: 1 something arrived, 0 the time is up, -1 failed.
int sleep_once(const DisplayLink& link, Nanoseconds wake) {
    const timespec timeout = time_left_until(wake);
    if (link.signals_arrivals) {
        if (sigtimedwait(&arrival_signal(), nullptr, &timeout) == SIGIO) {
            return 1;
        }
        return errno == EAGAIN ? 0 : -1;
    }
    pollfd socket{link.socket, POLLIN, 0};
    const int ready = ppoll(&socket, 1, &timeout, nullptr);
    return ready > 0 ? 1 : ready;
}

}  // namespace

bool await_display(const DisplayLink& link, Nanoseconds wake) {
    if (link.socket < 0) {
        detail::sleep_until_ns(wake);
        return true;
    }
    for (;;) {
        const int outcome = sleep_once(link, wake);
        if (outcome >= 0) {
            // When its time is up, the clock reads `wake` or later: the
            // timeout runs on the monotonic clock for at least its length
            // from a moment after the time left was measured.
            return outcome > 0;
        }
        if (errno != EINTR) {
            detail::sleep_until_ns(wake);
            return true;
        }
    }
}

}  // namespace platform::sdl
