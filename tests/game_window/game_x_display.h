// Reading the game's screen back from the X display: where the window shows
// each screen pixel, a capture of a screen area, and polling an area until a
// check on it holds.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "x_support.h"

namespace game_x {

inline constexpr int screen_width = 640;
inline constexpr int screen_height = 480;

inline unsigned quantised(unsigned rgb) { return rgb & 0xF8FCF8u; }

// Where the window shows the game's screen.
struct Picture {
    int x, y, width, height;

    int display_x(int screen_x) const {
        return x + static_cast<int>((2LL * screen_x + 1) * width / (2LL * screen_width));
    }
    int display_y(int screen_y) const {
        return y + static_cast<int>((2LL * screen_y + 1) * height / (2LL * screen_height));
    }
};

struct ScreenArea {
    int x1, y1, x2, y2;  // screen pixels, both ends included
};

// The screen pixels of an area as they are on the display now.
class Capture {
public:
    Capture(Display* display, const Picture& picture, const ScreenArea& area)
        : display_(display), picture_(picture), area_(area) {}
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    ~Capture() { release(); }

    bool take() {
        release();
        const int left = picture_.display_x(area_.x1);
        const int top = picture_.display_y(area_.y1);
        const int right = picture_.display_x(area_.x2);
        const int bottom = picture_.display_y(area_.y2);
        origin_x_ = left;
        origin_y_ = top;
        image_ = XGetImage(display_, DefaultRootWindow(display_), left, top,
                           static_cast<unsigned>(right - left + 1),
                           static_cast<unsigned>(bottom - top + 1), AllPlanes, ZPixmap);
        return image_ != nullptr;
    }

    bool contains(int x, int y) const {
        return x >= area_.x1 && x <= area_.x2 && y >= area_.y1 && y <= area_.y2;
    }

    // 0xRRGGBB of screen pixel (x, y), which must lie in the area.
    unsigned at(int x, int y) const {
        return x_support::rgb_of(
            image_, XGetPixel(image_, picture_.display_x(x) - origin_x_, picture_.display_y(y) - origin_y_));
    }

private:
    void release() {
        if (image_ != nullptr) {
            XDestroyImage(image_);
            image_ = nullptr;
        }
    }

    Display* display_;
    Picture picture_;
    ScreenArea area_;
    XImage* image_ = nullptr;
    int origin_x_ = 0;
    int origin_y_ = 0;
};

// Reads the area again and again until `holds` says yes or time runs out;
// `holds` fills in what it saw when it says no.
template <typename Holds>
inline int poll_until(Display* display, const Picture& picture, const ScreenArea& area, int timeout_ms,
               Holds holds) {
    Capture capture(display, picture, area);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string seen;
    for (;;) {
        if (!capture.take()) {
            std::puts("cannot read the display");
            return 1;
        }
        if (holds(capture, seen)) {
            return 0;
        }
        if (std::chrono::steady_clock::now() > give_up) {
            std::printf("after %d ms: %s\n", timeout_ms, seen.c_str());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The marker: a plus of five pixels of its light blue.
inline constexpr unsigned marker_colour = 0xA0BEFAu;

// Finds the first marker centre in `wanted` (which lies at least one pixel
// inside the capture's area), row by row.
inline bool find_marker_in(const Capture& capture, const ScreenArea& wanted, int& found_x, int& found_y) {
    const unsigned want = quantised(marker_colour);
    const auto lit = [&](int x, int y) { return quantised(capture.at(x, y)) == want; };
    for (int y = wanted.y1; y <= wanted.y2; ++y) {
        for (int x = wanted.x1; x <= wanted.x2; ++x) {
            if (lit(x, y) && lit(x - 1, y) && lit(x + 1, y) && lit(x, y - 1) && lit(x, y + 1)) {
                found_x = x;
                found_y = y;
                return true;
            }
        }
    }
    return false;
}

inline std::string colour_text(unsigned rgb) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", rgb);
    return text;
}

}  // namespace game_x
