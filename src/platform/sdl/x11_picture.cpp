// The window's own shared-memory picture on X11 (see x11_picture.h).
#include "platform/sdl/x11_picture.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(LOOPCHASE_WINDOW_XSHM)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>

namespace platform::sdl {

struct XPicture {
    ::Display* display = nullptr;
    ::Window window = 0;
    GC gc = nullptr;
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
    bool attached = false;
    bool clipped = false;  // the GC holds a clip list
    // The last put, until the X server is known to be done with it.
    unsigned long put_request = 0;
    bool put_pending = false;
    SDL_Surface* surface = nullptr;
    std::vector<XRectangle> clip;

    XPicture() = default;
    XPicture(const XPicture&) = delete;
    XPicture& operator=(const XPicture&) = delete;
    ~XPicture();
};

XPicture::~XPicture() {
    if (surface != nullptr) {
        SDL_FreeSurface(surface);
    }
    if (attached) {
        XShmDetach(display, &segment);
        XSync(display, False);
    }
    if (segment.shmaddr != nullptr) {
        shmdt(segment.shmaddr);
    }
    if (image != nullptr) {
        image->data = nullptr;  // the segment's, detached above
        XDestroyImage(image);
    }
    if (gc != nullptr) {
        XFreeGC(display, gc);
    }
}

void XPictureDeleter::operator()(XPicture* picture) const { delete picture; }

namespace {

// Set by the handler while the segment is being attached: an X server that
// cannot reach the memory (another machine's, or refused) answers with an
// error instead, which must not end the program.
bool attach_refused = false;

int note_attach_error(::Display*, XErrorEvent*) {
    attach_refused = true;
    return 0;
}

bool attach_segment(XPicture& picture) {
    XSync(picture.display, False);  // errors of earlier requests go to their own handler
    attach_refused = false;
    const auto previous = XSetErrorHandler(note_attach_error);
    const bool sent = XShmAttach(picture.display, &picture.segment) != 0;
    XSync(picture.display, False);
    XSetErrorHandler(previous);
    return sent && !attach_refused;
}

bool make_segment(XPicture& picture) {
    XImage* image = picture.image;
    const auto bytes = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height);
    picture.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (picture.segment.shmid < 0) {
        return false;
    }
    void* memory = shmat(picture.segment.shmid, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(picture.segment.shmid, IPC_RMID, nullptr);
        return false;
    }
    picture.segment.shmaddr = image->data = static_cast<char*>(memory);
    picture.segment.readOnly = False;
    picture.attached = attach_segment(picture);
    // Gone once both sides have let go of it, however the program ends.
    shmctl(picture.segment.shmid, IPC_RMID, nullptr);
    return picture.attached;
}

// The image's pixels as an SDL surface, when SDL has their format.
SDL_Surface* surface_over(const XImage& image, const Visual& visual) {
    const int native = SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;
    if (image.byte_order != native) {
        return nullptr;
    }
    const Uint32 format = SDL_MasksToPixelFormatEnum(image.bits_per_pixel, static_cast<Uint32>(visual.red_mask),
                                                     static_cast<Uint32>(visual.green_mask),
                                                     static_cast<Uint32>(visual.blue_mask), 0);
    if (format == SDL_PIXELFORMAT_UNKNOWN) {
        return nullptr;
    }
    return SDL_CreateRGBSurfaceWithFormatFrom(image.data, image.width, image.height, image.bits_per_pixel,
                                              image.bytes_per_line, format);
}

bool window_of(SDL_Window* window, ::Display*& display, ::Window& x_window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    display = info.info.x11.display;
    x_window = info.info.x11.window;
    return true;
}

void set_clip(XPicture& picture, const std::vector<SDL_Rect>& rectangles) {
    picture.clip.clear();
    for (const SDL_Rect& r : rectangles) {
        picture.clip.push_back({static_cast<short>(r.x), static_cast<short>(r.y),
                                static_cast<unsigned short>(r.w), static_cast<unsigned short>(r.h)});
    }
    // One rectangle to each band of rows, the bands top to bottom.
    XSetClipRectangles(picture.display, picture.gc, 0, 0, picture.clip.data(),
                       static_cast<int>(picture.clip.size()), YXBanded);
    picture.clipped = true;
}

// Whole rows: the X server then copies straight from the shared memory.
// The put is not waited for. The server sends a completion event once it
// has copied the rows, and like every event that tells which request it
// had reached; the next paint waits only if no such word has come by then.
void put_rows(XPicture& picture, int top, int bottom) {
    picture.put_request = NextRequest(picture.display);
    XShmPutImage(picture.display, picture.window, picture.gc, picture.image, 0, top, 0, top,
                 static_cast<unsigned>(picture.image->width), static_cast<unsigned>(bottom - top), True);
    XFlush(picture.display);
    picture.put_pending = true;
}

// Whether the X server has reached request `request`, by what its events
// and replies read so far say (request numbers wrap around).
bool has_reached(::Display* display, unsigned long request) {
    return static_cast<long>(LastKnownRequestProcessed(display) - request) >= 0;
}

}  // namespace

XPictureHandle make_x_picture(SDL_Window* window, int width, int height) {
    XPictureHandle picture(new XPicture);
    XWindowAttributes attributes{};
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 ||
        !window_of(window, picture->display, picture->window) || XShmQueryExtension(picture->display) == False ||
        XGetWindowAttributes(picture->display, picture->window, &attributes) == 0) {
        return nullptr;
    }
    picture->image = XShmCreateImage(picture->display, attributes.visual, static_cast<unsigned>(attributes.depth),
                                     ZPixmap, nullptr, &picture->segment, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height));
    if (picture->image == nullptr || !make_segment(*picture)) {
        return nullptr;
    }
    picture->surface = surface_over(*picture->image, *attributes.visual);
    if (picture->surface == nullptr) {
        return nullptr;
    }
    picture->gc = XCreateGC(picture->display, picture->window, 0, nullptr);
    return picture;
}

SDL_Surface* x_picture_surface(const XPicture& picture) { return picture.surface; }

void wait_until_x_picture_free(XPicture& picture) {
    if (picture.put_pending && !has_reached(picture.display, picture.put_request)) {
        XSync(picture.display, False);
    }
    picture.put_pending = false;
}

bool x_picture_has_size(const XPicture& picture, int width, int height) {
    return picture.image->width == width && picture.image->height == height;
}

void send_whole_x_picture(XPicture& picture) {
    if (picture.clipped) {
        XSetClipMask(picture.display, picture.gc, None);
        picture.clipped = false;
    }
    put_rows(picture, 0, picture.image->height);
}

void send_x_picture_rows(XPicture& picture, const std::vector<SDL_Rect>& rectangles) {
    if (rectangles.empty()) {
        return;
    }
    set_clip(picture, rectangles);
    put_rows(picture, rectangles.front().y, rectangles.back().y + rectangles.back().h);
}

}  // namespace platform::sdl

#else

namespace platform::sdl {

// Without X11's shared memory there is never a picture of the back end's own.
struct XPicture {};

void XPictureDeleter::operator()(XPicture* picture) const { delete picture; }

XPictureHandle make_x_picture(SDL_Window*, int, int) { return nullptr; }
SDL_Surface* x_picture_surface(const XPicture&) { return nullptr; }
void wait_until_x_picture_free(XPicture&) {}
bool x_picture_has_size(const XPicture&, int, int) { return false; }
void send_whole_x_picture(XPicture&) {}
void send_x_picture_rows(XPicture&, const std::vector<SDL_Rect>&) {}

}  // namespace platform::sdl

#endif
