// What the X helpers of the window tests share: colours read back from an
// XImage, and the window manager's close-box message.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace x_support {

inline int channel_shift(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// 0xRRGGBB of a pixel value of the image.
inline unsigned rgb_of(const XImage* image, unsigned long pixel) {
    const auto channel = [&](unsigned long mask) {
        return static_cast<unsigned>((pixel & mask) >> channel_shift(mask)) & 0xFFu;
    };
    return (channel(image->red_mask) << 16) | (channel(image->green_mask) << 8) | channel(image->blue_mask);
}

// What a click on the window's close box sends: WM_DELETE_WINDOW.
inline int send_close(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return 0;
}

}  // namespace x_support
