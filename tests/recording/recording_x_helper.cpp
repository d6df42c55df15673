// What the recording's window test asks of the X server beyond xdotool and
// the whole-game test's helper. The game fills a 640 x 480 display.
//
//   grab COUNT PREFIX
//       grabs the display COUNT times as fast as it can, into PREFIX0.raw,
//       PREFIX1.raw, ...: the game's screen, 640 x 480 pixels row by row,
//       each as three bytes blue, green, red, cut to 5-6-5 and widened
//       again as the game's BMP files widen it (so that a grab compares
//       with a shot's pixels byte for byte)
//   steer
//       finds the marker (a plus of five light-blue pixels) and the ring (the
//       pale yellow circle) and prints "marker X Y ring X Y", or without the
//       ring when there is none; exit status 1 when there is no marker
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>
#include <memory>
#include <vector>

#include "x_support.h"

namespace {

constexpr int width = 640;
constexpr int height = 480;
constexpr unsigned marker_colour = 0xA0BEFAu;
constexpr unsigned ring_colour = 0xE1E196u;

unsigned to_565(unsigned rgb) {
    return ((rgb >> 8) & 0xF800u) | ((rgb >> 5) & 0x07E0u) | ((rgb >> 3) & 0x001Fu);
}

// The display's pixels, 5-6-5.
bool read_screen(std::vector<unsigned>& pixels) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "recording_x_helper: no display\n");
        return false;
    }
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        XCloseDisplay(display);
        return false;
    }
    pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels[static_cast<std::size_t>(y) * width + x] = to_565(x_support::rgb_of(image, XGetPixel(image, x, y)));
        }
    }
    XDestroyImage(image);
    XCloseDisplay(display);
    return true;
}

int grab_one(const std::string& file_name) {
    std::vector<unsigned> pixels;
    if (!read_screen(pixels)) {
        return 1;
    }
    // Red and blue (v << 3) | (v >> 2); green (v << 2) | (v >> 3), which
    // a shift does not undo (green 62 and 63 both become 255).
    std::vector<unsigned char> bytes;
    bytes.reserve(pixels.size() * 3);
    for (const unsigned pixel : pixels) {
        const unsigned r = pixel >> 11;
        const unsigned g = (pixel >> 5) & 0x3Fu;
        const unsigned b = pixel & 0x1Fu;
        bytes.push_back(static_cast<unsigned char>((b << 3) | (b >> 2)));
        bytes.push_back(static_cast<unsigned char>(((g << 2) | (g >> 3)) & 0xFFu));
        bytes.push_back(static_cast<unsigned char>((r << 3) | (r >> 2)));
    }
    std::FILE* file = std::fopen(file_name.c_str(), "wb");
    if (file == nullptr) {
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written ? 0 : 1;
}

int grab(const char* count_text, const char* prefix) {
    const int count = std::atoi(count_text);
    if (count < 1 || count > 1000) {
        return 2;
    }
    for (int i = 0; i < count; ++i) {
        if (grab_one(std::string(prefix) + std::to_string(i) + ".raw") != 0) {
            return 1;
        }
    }
    return 0;
}

int steer() {
    std::vector<unsigned> pixels;
    if (!read_screen(pixels)) {
        return 1;
    }
    const auto at = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[static_cast<std::size_t>(y) * width + x] : 0u;
    };
    const unsigned marker = to_565(marker_colour);
    const unsigned ring = to_565(ring_colour);
    int marker_x = -1;
    int marker_y = -1;
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned p = at(x, y);
            if (p == marker && at(x - 1, y) == marker && at(x + 1, y) == marker && at(x, y - 1) == marker &&
                at(x, y + 1) == marker) {
                marker_x = x;
                marker_y = y;
            } else if (p == ring) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (marker_x < 0) {
        return 1;
    }
    // The ring alone: a circle of radius 7 is 15 pixels across.
    if (right >= 0 && right - left <= 16 && bottom - top <= 16) {
        std::printf("marker %d %d ring %d %d\n", marker_x, marker_y, (left + right) / 2, (top + bottom) / 2);
    } else {
        std::printf("marker %d %d\n", marker_x, marker_y);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "grab") == 0) {
        return grab(argv[2], argv[3]);
    }
    if (argc == 2 && std::strcmp(argv[1], "steer") == 0) {
        return steer();
    }
    std::fprintf(stderr, "usage: recording_x_helper grab COUNT PREFIX | steer\n");
    return 2;
}
