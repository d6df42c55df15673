/*
 * Measures what one round trip to the X server costs while the game's own window is the target.
 * The window is found through SDL, but the requests go over a second connection to the display,
 * which works because window ids are valid on the whole server. RowImage owns the shared memory
 * that the timed loop draws into; when any stage of its setup fails it reports not ready, and the
 * result is then an empty list. The image must be gone before the connection closes, since its
 * destructor still talks to the server.
 */
#include "bench/x_roundtrip.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>

#include "bench/clocks.h"

namespace bench {
namespace {

// The X window of the back end's SDL window, or 0.
::Window game_window() {
    for (Uint32 id = 1; id < 64; ++id) {
        SDL_Window* window = SDL_GetWindowFromID(id);
        if (window == nullptr) {
            continue;
        }
        SDL_SysWMinfo info;
        // SDL reads the version in this struct to learn which layout the caller was built with, so
        // it has to be filled in before the query.
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
            return info.info.x11.window;
        }
    }
    return 0;
}

// A one-row shared-memory image in the window's own format.
class RowImage {
public:
    RowImage(::Display* display, const XWindowAttributes& attributes) : display_(display) {
        image_ = XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap,
                                 nullptr, &segment_, static_cast<unsigned>(attributes.width), 1);
        if (image_ == nullptr) {
            return;
        }
        segment_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line), IPC_CREAT | 0600);
        if (segment_.shmid < 0) {
            return;
        }
        void* memory = shmat(segment_.shmid, nullptr, 0);
        // Marked for removal even when shmat failed, so that no path leaves a segment behind after
        // the process.
        shmctl(segment_.shmid, IPC_RMID, nullptr);  // gone once both sides detach
        if (memory == reinterpret_cast<void*>(-1)) {
            return;
        }
        segment_.shmaddr = image_->data = static_cast<char*>(memory);
        segment_.readOnly = False;
        attached_ = XShmAttach(display, &segment_) != 0;
        XSync(display, False);
    }
    ~RowImage() {
        if (attached_) {
            XShmDetach(display_, &segment_);
            XSync(display_, False);
        }
        if (segment_.shmaddr != nullptr) {
            shmdt(segment_.shmaddr);
        }
        if (image_ != nullptr) {
            // The pixels belong to the segment and not to the image, so the image gives up its
            // pointer before it is destroyed.
            image_->data = nullptr;
            XDestroyImage(image_);
        }
    }
    RowImage(const RowImage&) = delete;
    RowImage& operator=(const RowImage&) = delete;

    bool ready() const { return attached_; }
    XImage* image() const { return image_; }

private:
    ::Display* display_;
    XShmSegmentInfo segment_{};
    XImage* image_ = nullptr;
    bool attached_ = false;
};

}  // namespace

std::vector<double> x_roundtrip_microseconds(int count) {
    std::vector<double> samples;
    const ::Window window = game_window();
    ::Display* display = XOpenDisplay(nullptr);
    if (window == 0 || display == nullptr) {
        std::printf("x round trip: %s\n", display == nullptr ? "no X display" : "no X window of the game");
        if (display != nullptr) {
            XCloseDisplay(display);
        }
        return samples;
    }
    XWindowAttributes attributes{};
    if (XShmQueryExtension(display) == False || XGetWindowAttributes(display, window, &attributes) == 0) {
        std::printf("x round trip: no MIT-SHM or no window attributes\n");
        XCloseDisplay(display);
        return samples;
    }
    {
        // The inner block ends the life of the row before XCloseDisplay.
        RowImage row(display, attributes);
        GC gc = XCreateGC(display, window, 0, nullptr);
        for (int i = 0; row.ready() && i < count; ++i) {
            // A row of a new colour each time, at a row that moves down.
            for (int x = 0; x < row.image()->width; ++x) {
                // The colours alternate and are drawn before the clock starts, so drawing is not
                // part of the sample.
                XPutPixel(row.image(), x, 0, (i % 2 == 0) ? 0x204080u : 0x804020u);
            }
            // Wraps at the bottom: in a window 720 high, round 725 writes row 5.
            const int y = i % attributes.height;
            const std::int64_t started = monotonic_ns();
            XShmPutImage(display, window, gc, row.image(), 0, 0, 0, y, static_cast<unsigned>(row.image()->width), 1,
                         False);
            // The put alone may only sit in Xlib's output buffer. The sync sends it and waits for
            // the server's reply, after which the row may be drawn again.
            XSync(display, False);
            samples.push_back(static_cast<double>(monotonic_ns() - started) / 1000.0);
        }
        XFreeGC(display, gc);
    }
    XCloseDisplay(display);
    return samples;
}

}  // namespace bench
