// What the window test asks of the X server beyond xdotool:
//
//   close WINDOW     the window manager's close request (WM_DELETE_WINDOW),
//                    as a click on the close box sends it
//   unfocus          takes the keyboard focus from every window
//   cover            maps a white window over the whole screen for a moment,
//                    so that the windows below are exposed again
//   picture AX AY AW AH PX PY PW PH FILE...
//                    waits (up to 3 s) until the screen's area A shows the
//                    picture of the FILEs (drawn in order on black, the
//                    window test's picture format) scaled to the rectangle
//                    P by nearest pixel, and black in the rest of A;
//                    colours are compared at 5-6-5 precision
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "x_support.h"

namespace {

constexpr int screen_width = 640;
constexpr int screen_height = 480;

// The right and bottom edges lie just outside: x 10 with width 5 covers columns 10 to 14.
struct Rectangle {
    int x, y, width, height;
};

// Returns 2, so that a caller can report and leave in one statement; 1 is kept for a picture that
// did not match in time.
int fail(const char* why) {
    std::fprintf(stderr, "x_helper: %s\n", why);
    return 2;
}

int cover_screen(Display* display) {
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    // Keeps the window manager out of the mapping, so that it neither frames nor places the cover.
    // The server reads only the fields named in the mask passed to XCreateWindow.
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(display, screen);
    const Window cover =
        XCreateWindow(display, RootWindow(display, screen), 0, 0,
                      static_cast<unsigned>(DisplayWidth(display, screen)),
                      static_cast<unsigned>(DisplayHeight(display, screen)), 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, cover);
    // The map request may still wait in Xlib's buffer; the sync gets it handled before the pause
    // starts, so the 200 ms are spent with the cover mapped.
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Removing the cover is what exposes the windows below. The second sync returns once the
    // server has done it.
    XDestroyWindow(display, cover);
    XSync(display, False);
    return 0;
}

// The 640 x 480 picture as 0xRRGGBB values, from the picture files.
bool paint_expected(const std::vector<std::string>& files, std::vector<unsigned>& picture) {
    // Black everywhere, stored row by row: (3, 2) is at 2 * 640 + 3 = 1283.
    picture.assign(static_cast<std::size_t>(screen_width) * screen_height, 0);
    // Drops points off the picture, so a shape may cross an edge without writing outside the
    // vector.
    const auto put = [&](int x, int y, unsigned colour) {
        if (x >= 0 && y >= 0 && x < screen_width && y < screen_height) {
            picture[static_cast<std::size_t>(y) * screen_width + x] = colour;
        }
    };
    for (const std::string& name : files) {
        std::ifstream file(name);
        // Stops at the first file that does not open, with the earlier ones already painted, so
        // the picture counts only when the result is true.
        if (!file) {
            return false;
        }
        std::string line;
        while (std::getline(file, line)) {
            std::istringstream words(line);
            std::string kind;
            words >> kind;
            unsigned colour = 0;
            if (kind == "box") {
                int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                // A line with a missing or unreadable number draws nothing, and reading goes on.
                // std::hex stays in force once set, so it comes after the decimal coordinates.
                if (words >> x1 >> y1 >> x2 >> y2 >> std::hex >> colour) {
                    // Both corners belong to the box: 10 10 12 11 fills 3 x 2 pixels. With x2
                    // below x1, or y2 below y1, nothing is drawn.
                    for (int y = y1; y <= y2; ++y) {
                        for (int x = x1; x <= x2; ++x) {
                            put(x, y, colour);
                        }
                    }
                }
            } else if (kind == "pixel") {
                int x = 0, y = 0;
                if (words >> x >> y >> std::hex >> colour) {
                    put(x, y, colour);
                }
            }
        }
    }
    return true;
}

// Clears the low 3, 2 and 3 bits of red, green and blue, so 0xFF0000 and 0xF80000 compare equal.
unsigned quantised(unsigned rgb) { return rgb & 0xF8FCF8u; }

// Counts the pixels of the area that differ; describes the first one.
long count_differences(XImage* image, const Rectangle& area, const Rectangle& picture,
                       const std::vector<unsigned>& expected, std::string& first) {
    long differences = 0;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            unsigned want = 0;
            if (x >= picture.x && x < picture.x + picture.width && y >= picture.y &&
                y < picture.y + picture.height) {
                // Multiplies before dividing, which rounds down to a source column: at width 1280,
                // offset 3 gives 3 * 640 / 1280 = 1. An offset below the width stays below 640,
                // and a width of 0 never gets here, as no x passes the test above.
                const long sx = static_cast<long>(x - picture.x) * screen_width / picture.width;
                const long sy = static_cast<long>(y - picture.y) * screen_height / picture.height;
                want = expected[static_cast<std::size_t>(sy * screen_width + sx)];
            }
            const unsigned got = x_support::rgb_of(image, XGetPixel(image, x, y));
            if (quantised(got) != quantised(want)) {
                // The description is of the first difference in row order, with both colours in
                // full precision; later ones are only counted.
                if (differences++ == 0) {
                    char text[160];
                    std::snprintf(text, sizeof text, "at screen (%d, %d): %06X where %06X belongs",
                                  x, y, got, want);
                    first = text;
                }
            }
        }
    }
    return differences;
}

// Returns 0 on a match, 1 when the time runs out and 2 when the arguments, a file or the screen
// cannot be used.
int expect_picture(Display* display, char** arguments, int count) {
    // Eight numbers and at least one file.
    if (count < 9) {
        return fail("picture wants AX AY AW AH PX PY PW PH FILE...");
    }
    const Rectangle area{std::atoi(arguments[0]), std::atoi(arguments[1]), std::atoi(arguments[2]),
                         std::atoi(arguments[3])};
    const Rectangle picture{std::atoi(arguments[4]), std::atoi(arguments[5]),
                            std::atoi(arguments[6]), std::atoi(arguments[7])};
    std::vector<unsigned> expected;
    if (!paint_expected(std::vector<std::string>(arguments + 8, arguments + count), expected)) {
        return fail("cannot read a picture file");
    }
    const Window root = DefaultRootWindow(display);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
        // An image of the root window includes the visible windows on it, so this reads what the
        // screen shows. Each round takes a new one, as the window may still be drawing.
        XImage* image = XGetImage(display, root, area.x, area.y, static_cast<unsigned>(area.width),
                                  static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return fail("cannot read the screen");
        }
        std::string first;
        const Rectangle local_area{0, 0, area.width, area.height};
        // Pixels of the image count from the area's corner, so the picture is shifted to match:
        // area x 100 and picture x 80 give -20, and image column 0 then shows picture column 20.
        const Rectangle local_picture{picture.x - area.x, picture.y - area.y, picture.width,
                                      picture.height};
        const long differences =
            count_differences(image, local_area, local_picture, expected, first);
        XDestroyImage(image);
        if (differences == 0) {
            std::puts("picture matches");
            return 0;
        }
        // Tested after the comparison, so the screen is compared at least once and the message
        // describes the latest image.
        if (std::chrono::steady_clock::now() > give_up) {
            std::printf("%ld pixels differ, the first %s (in the area)\n", differences,
                        first.c_str());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return fail("usage: x_helper close WINDOW | unfocus | cover | picture ...");
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return fail("cannot open the display");
    }
    const std::string command = argv[1];
    int status = 2;
    if (command == "close" && argc == 3) {
        // Base 0 takes the window's number in decimal or, with 0x in front, in hexadecimal.
        status = x_support::send_close(display, static_cast<Window>(std::strtoul(argv[2], nullptr, 0)));
    } else if (command == "unfocus") {
        // With the focus at None the server discards key presses until a new focus is set.
        XSetInputFocus(display, None, RevertToNone, CurrentTime);
        XSync(display, False);
        status = 0;
    } else if (command == "cover") {
        status = cover_screen(display);
    } else if (command == "picture") {
        // Skips the program's name and the command, so arguments[0] is AX.
        status = expect_picture(display, argv + 2, argc - 2);
    } else {
        status = fail("unknown command");
    }
    XCloseDisplay(display);
    return status;
}
