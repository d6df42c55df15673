// The sink of the back end's own picture of the window on X11: a
// shared-memory image of the window's size that the painter paints on,
// sent with one put a present, clipped to the painted spans.
#include "platform/sdl/picture_sink.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(LOOPCHASE_WINDOW_XSHM)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <vector>

#include "platform/sdl/span_rectangles.h"

namespace platform::sdl {
namespace {

// The shared-memory image, its segment and the GC its puts go through.
struct XPicture {
    ::Display* display = nullptr;
    ::Window window = 0;
    GC gc = nullptr;
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
    bool attached = false;
    bool clipped = false;  // the GC holds a clip list
    SDL_Surface* surface = nullptr;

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

using XPictureHandle = std::unique_ptr<XPicture>;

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

void set_clip(XPicture& picture, const std::vector<SDL_Rect>& rectangles,
              std::vector<XRectangle>& clip) {
    clip.clear();
    for (const SDL_Rect& r : rectangles) {
        clip.push_back({static_cast<short>(r.x), static_cast<short>(r.y),
                                static_cast<unsigned short>(r.w), static_cast<unsigned short>(r.h)});
    }
    // One rectangle to each band of rows, the bands top to bottom.
    XSetClipRectangles(picture.display, picture.gc, 0, 0, clip.data(), static_cast<int>(clip.size()),
                       YXBanded);
    picture.clipped = true;
}

// Whole rows: the X server then copies straight from the shared memory.
// Nothing is read back, no completion and no reply: the server reads the
// segment only while it handles the put, in order after every earlier
// request, and what the painter may have written into it before then is
// only ever a newer pixel of a span the next put sends again, so that the
// window always ends up showing the picture (the segment is detached, with
// a round trip, before it is freed). A present so costs one write, and
// the sleep that follows is not woken by an answer.
void put_rows(XPicture& picture, int top, int bottom) {
    XShmPutImage(picture.display, picture.window, picture.gc, picture.image, 0, top, 0, top,
                 static_cast<unsigned>(picture.image->width), static_cast<unsigned>(bottom - top), False);
    XFlush(picture.display);
}

// The picture's rows from the top of the first rectangle to the bottom of
// the last onto the window, clipped to the rectangles, which lie in rows
// top to bottom, each with rows of its own. Nothing for no rectangles.
void send_rows(XPicture& picture, const std::vector<SDL_Rect>& rectangles,
               std::vector<XRectangle>& clip) {
    if (rectangles.empty()) {
        return;
    }
    set_clip(picture, rectangles, clip);
    put_rows(picture, rectangles.front().y, rectangles.back().y + rectangles.back().h);
}

XPictureHandle make_x_picture(SDL_Window* window, int width, int height) {
    XPictureHandle picture = std::make_unique<XPicture>();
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

bool has_size(const XPicture& picture, int width, int height) {
    return picture.image->width == width && picture.image->height == height;
}

void send_whole(XPicture& picture) {
    if (picture.clipped) {
        XSetClipMask(picture.display, picture.gc, None);
        picture.clipped = false;
    }
    put_rows(picture, 0, picture.image->height);
}

class XShmSink final : public PictureSink {
public:
    XShmSink(SDL_Window* window, XPictureHandle picture)
        : window_(window), picture_(std::move(picture)) {}

    SinkResult present(Painter& painter, const detail::Screen& screen, bool everything) override {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(window_, &width, &height);
        if (width <= 0 || height <= 0) {
            return {};
        }
        if (picture_ == nullptr || !has_size(*picture_, width, height)) {
            picture_.reset();  // before its successor: the memory is not needed twice
            picture_ = make_x_picture(window_, width, height);
            if (picture_ == nullptr) {
                return {SinkOutcome::refused};
            }
        }
        if (!paint_canvas(painter, picture_->surface, screen, everything)) {
            return {};
        }
        if (everything) {
            send_whole(*picture_);
            return {SinkOutcome::sent, 1, true};
        }
        list_painted_rows(painter, rectangles_);
        send_rows(*picture_, rectangles_, clip_);
        return {SinkOutcome::sent, static_cast<int>(rectangles_.size()), false};
    }

private:
    SDL_Window* window_;
    XPictureHandle picture_;
    std::vector<SDL_Rect> rectangles_;
    std::vector<XRectangle> clip_;
};

}  // namespace

PictureSinkHandle make_x11_shm_sink(SDL_Window* window) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    XPictureHandle picture = make_x_picture(window, width, height);
    if (picture == nullptr) {
        return nullptr;
    }
    return std::make_unique<XShmSink>(window, std::move(picture));
}

}  // namespace platform::sdl

#else

namespace platform::sdl {

// Without X11's shared memory there is never a picture of the back end's own.
PictureSinkHandle make_x11_shm_sink(SDL_Window*) { return nullptr; }

}  // namespace platform::sdl

#endif
