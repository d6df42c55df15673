// The sink of the back end's own picture of the window on X11: a
// shared-memory image of the window's size that the painter paints on,
// sent with one put a present, clipped to the painted spans.
//
// The puts go over a connection to the X server of the sink's own, beside
// SDL's, spoken through xcb. A flush of SDL's connection through Xlib reads
// the socket twice after its write, looking for events and replies; a flush
// of xcb reads it only when something has arrived, and what it reads there
// would be kept from SDL's events (and from the waits that sleep on SDL's
// socket) on a shared connection. The sink's own connection gets nothing
// but the answers it asks for at the start and the errors of its puts, so
// that a present costs the write alone. Requests of two connections keep
// no order between them, and need none: the window's exposures and new
// sizes reach the back end as SDL's events and are answered with a whole
// new picture, and a put sent before them is only an older one.
#include "platform/sdl/picture_sink.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(LOOPCHASE_WINDOW_XSHM)
#include <X11/Xlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

#include "platform/sdl/span_rectangles.h"

namespace platform::sdl {
namespace {

// The sink's connection, and what it knows of the window.
struct XLink {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    std::uint32_t longest_request = 0;  // in 4-byte units

    XLink() = default;
    XLink(const XLink&) = delete;
    XLink& operator=(const XLink&) = delete;
    ~XLink() {
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
    }
};

using XLinkHandle = std::unique_ptr<XLink>;

// How the window's pixels lie in memory.
struct PixelLayout {
    std::uint8_t depth = 0;
    int bits_per_pixel = 0;
    int scanline_pad = 0;
    Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
};

// The shared-memory image, its segment and the GC its puts go through.
struct XPicture {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    PixelLayout layout;
    int width = 0;
    int height = 0;
    xcb_gcontext_t gc = 0;
    xcb_shm_seg_t segment = 0;
    void* memory = nullptr;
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
    if (gc != 0) {
        xcb_free_gc(connection, gc);
    }
    if (attached) {
        // Answered once the server has let go of the memory.
        std::free(xcb_request_check(connection, xcb_shm_detach_checked(connection, segment)));
    }
    if (memory != nullptr) {
        shmdt(memory);
    }
}

using XPictureHandle = std::unique_ptr<XPicture>;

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

// A connection of the sink's own to SDL's X server, with MIT-SHM; null
// without one.
XLinkHandle connect_beside(SDL_Window* window) {
    ::Display* display = nullptr;
    ::Window x_window = 0;
    if (!window_of(window, display, x_window)) {
        return nullptr;
    }
    // SDL's requests so far handled: the window is there for the new
    // connection to look at.
    XSync(display, False);
    XLinkHandle link = std::make_unique<XLink>();
    link->connection = xcb_connect(DisplayString(display), nullptr);
    link->window = static_cast<xcb_window_t>(x_window);
    if (xcb_connection_has_error(link->connection) != 0) {
        return nullptr;
    }
    xcb_shm_query_version_reply_t* version =
        xcb_shm_query_version_reply(link->connection, xcb_shm_query_version(link->connection), nullptr);
    if (version == nullptr) {
        return nullptr;
    }
    std::free(version);
    link->longest_request = xcb_get_maximum_request_length(link->connection);
    return link;
}

xcb_visualtype_t* visual_of(const xcb_setup_t* setup, xcb_visualid_t id) {
    for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(setup); s.rem > 0; xcb_screen_next(&s)) {
        for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(s.data); d.rem > 0; xcb_depth_next(&d)) {
            for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem > 0;
                 xcb_visualtype_next(&v)) {
                if (v.data->visual_id == id) {
                    return v.data;
                }
            }
        }
    }
    return nullptr;
}

// The window's depth, its pixels' size and their format as SDL names it;
// no format when SDL has none for them or their byte order is not ours.
PixelLayout layout_of(const XLink& link) {
    PixelLayout layout;
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        link.connection, xcb_get_window_attributes(link.connection, link.window), nullptr);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(link.connection, xcb_get_geometry(link.connection, link.window), nullptr);
    const xcb_setup_t* setup = xcb_get_setup(link.connection);
    const int native = SDL_BYTEORDER == SDL_LIL_ENDIAN ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
    const xcb_visualtype_t* visual =
        attributes != nullptr ? visual_of(setup, attributes->visual) : nullptr;
    if (geometry != nullptr && visual != nullptr && setup->image_byte_order == native) {
        layout.depth = geometry->depth;
        for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f)) {
            if (f.data->depth == layout.depth) {
                layout.bits_per_pixel = f.data->bits_per_pixel;
                layout.scanline_pad = f.data->scanline_pad;
            }
        }
        if (layout.bits_per_pixel > 0) {
            layout.format = SDL_MasksToPixelFormatEnum(layout.bits_per_pixel, visual->red_mask,
                                                       visual->green_mask, visual->blue_mask, 0);
        }
    }
    std::free(attributes);
    std::free(geometry);
    return layout;
}

// Bytes of one row of the image, padded as the server pads them.
int bytes_per_line(const PixelLayout& layout, int width) {
    const long long bits = static_cast<long long>(width) * layout.bits_per_pixel;
    const long long pad = layout.scanline_pad > 0 ? layout.scanline_pad : 8;
    return static_cast<int>((bits + pad - 1) / pad * pad / 8);
}

// The segment, attached on the server's side too: a server that cannot
// reach the memory (another machine's, or refused) answers with an error.
bool attach_segment(XPicture& picture, std::size_t bytes) {
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        return false;
    }
    void* memory = shmat(id, nullptr, 0);
    if (memory != reinterpret_cast<void*>(-1)) {
        picture.memory = memory;
        picture.segment = xcb_generate_id(picture.connection);
        xcb_generic_error_t* error = xcb_request_check(
            picture.connection, xcb_shm_attach_checked(picture.connection, picture.segment,
                                                       static_cast<std::uint32_t>(id), 0));
        picture.attached = error == nullptr;
        std::free(error);
    }
    // Gone once both sides have let go of it, however the program ends.
    shmctl(id, IPC_RMID, nullptr);
    return picture.attached;
}

XPictureHandle make_x_picture(const XLink& link, const PixelLayout& layout, int width, int height) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || layout.format == SDL_PIXELFORMAT_UNKNOWN) {
        return nullptr;
    }
    XPictureHandle picture = std::make_unique<XPicture>();
    picture->connection = link.connection;
    picture->window = link.window;
    picture->layout = layout;
    picture->width = width;
    picture->height = height;
    const int pitch = bytes_per_line(layout, width);
    if (!attach_segment(*picture, static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height))) {
        return nullptr;
    }
    picture->surface =
        SDL_CreateRGBSurfaceWithFormatFrom(picture->memory, width, height, layout.bits_per_pixel, pitch, layout.format);
    if (picture->surface == nullptr) {
        return nullptr;
    }
    picture->gc = xcb_generate_id(link.connection);
    xcb_create_gc(link.connection, picture->gc, link.window, 0, nullptr);
    return picture;
}

// Whole rows: the X server then copies straight from the shared memory.
// Nothing is read back, no completion and no reply: the server reads the
// segment only while it handles the put, in order after every earlier
// request, and what the painter may have written into it before then is
// only ever a newer pixel of a span the next put sends again, so that the
// window always ends up showing the picture (the segment is detached, with
// a round trip, before it is freed). A present so costs one write, and
// the sleep that follows is not woken by an answer. The errors a put may
// have had (a window gone) are read with a later flush, and dropped here.
void put_rows(XPicture& picture, int top, int bottom) {
    xcb_shm_put_image(picture.connection, picture.window, picture.gc, static_cast<std::uint16_t>(picture.width),
                      static_cast<std::uint16_t>(picture.height), 0, static_cast<std::uint16_t>(top),
                      static_cast<std::uint16_t>(picture.width), static_cast<std::uint16_t>(bottom - top), 0,
                      static_cast<std::int16_t>(top), picture.layout.depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                      picture.segment, 0);
    xcb_flush(picture.connection);
    while (xcb_generic_event_t* error = xcb_poll_for_queued_event(picture.connection)) {
        std::free(error);
    }
}

void send_whole(XPicture& picture) {
    if (picture.clipped) {
        const std::uint32_t no_mask = XCB_NONE;
        xcb_change_gc(picture.connection, picture.gc, XCB_GC_CLIP_MASK, &no_mask);
        picture.clipped = false;
    }
    put_rows(picture, 0, picture.height);
}

// The picture's rows from the top of the first rectangle to the bottom of
// the last onto the window, clipped to the rectangles, which lie in rows
// top to bottom, each with rows of its own (one band each); unclipped
// when there are more than one request can carry. Nothing for no
// rectangles.
void send_rows(XPicture& picture, const XLink& link, const std::vector<SDL_Rect>& rectangles,
               std::vector<xcb_rectangle_t>& clip) {
    if (rectangles.empty()) {
        return;
    }
    const std::size_t room = link.longest_request > 4 ? (link.longest_request - 3) / 2 : 0;
    if (rectangles.size() > room) {
        send_whole(picture);
        return;
    }
    clip.clear();
    for (const SDL_Rect& r : rectangles) {
        clip.push_back({static_cast<std::int16_t>(r.x), static_cast<std::int16_t>(r.y),
                        static_cast<std::uint16_t>(r.w), static_cast<std::uint16_t>(r.h)});
    }
    xcb_set_clip_rectangles(picture.connection, XCB_CLIP_ORDERING_YX_BANDED, picture.gc, 0, 0,
                            static_cast<std::uint32_t>(clip.size()), clip.data());
    picture.clipped = true;
    put_rows(picture, rectangles.front().y, rectangles.back().y + rectangles.back().h);
}

class XShmSink final : public PictureSink {
public:
    XShmSink(SDL_Window* window, XLinkHandle link, const PixelLayout& layout, XPictureHandle picture)
        : window_(window), link_(std::move(link)), layout_(layout), picture_(std::move(picture)) {}

    SinkResult present(Painter& painter, const detail::Screen& screen, bool everything) override {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(window_, &width, &height);
        if (width <= 0 || height <= 0) {
            return {};
        }
        if (xcb_connection_has_error(link_->connection) != 0) {
            return {SinkOutcome::refused};
        }
        if (picture_ == nullptr || picture_->width != width || picture_->height != height) {
            picture_.reset();  // before its successor: the memory is not needed twice
            picture_ = make_x_picture(*link_, layout_, width, height);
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
        send_rows(*picture_, *link_, rectangles_, clip_);
        return {SinkOutcome::sent, static_cast<int>(rectangles_.size()), false};
    }

private:
    SDL_Window* window_;
    XLinkHandle link_;  // outlives the picture, which is freed through it
    PixelLayout layout_;
    XPictureHandle picture_;
    std::vector<SDL_Rect> rectangles_;
    std::vector<xcb_rectangle_t> clip_;
};

}  // namespace

PictureSinkHandle make_x11_shm_sink(SDL_Window* window) {
    XLinkHandle link = connect_beside(window);
    if (link == nullptr) {
        return nullptr;
    }
    const PixelLayout layout = layout_of(*link);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    XPictureHandle picture = make_x_picture(*link, layout, width, height);
    if (picture == nullptr) {
        return nullptr;
    }
    return std::make_unique<XShmSink>(window, std::move(link), layout, std::move(picture));
}

}  // namespace platform::sdl

#else

namespace platform::sdl {

// Without X11's shared memory there is never a picture of the back end's own.
PictureSinkHandle make_x11_shm_sink(SDL_Window*) { return nullptr; }

}  // namespace platform::sdl

#endif
