// What the whole-game window test asks of the X server beyond xdotool. The
// game's 640 x 480 screen is read back from the display through the
// rectangle P (PX PY PW PH, display pixels) in which the window shows it;
// screen pixel (x, y) is read at the middle of its block. Colours are
// compared at 5-6-5 precision. Every check polls the display until it holds
// or TIMEOUT_MS have passed (exit status 1, with what was seen; 2 for a
// usage fault).
//
//   close WINDOW
//       the window manager's close request (WM_DELETE_WINDOW), as a click on
//       the close box sends it
//   cover X Y W H MS pointer|focus
//       maps a window of the helper over the display rectangle for MS ms;
//       "focus" also takes the keyboard focus to it. Prints "covered" once it
//       is there and "uncovered" when it is gone
//   pixels PX PY PW PH TIMEOUT_MS X,Y,COLOUR...
//       until every screen pixel listed has its colour: RRGGBB, or "arena"
//       for the arena outline's pure green of level 200 to 254
//   text PX PY PW PH TIMEOUT_MS ROW COLUMN RRGGBB TEXT
//       until the text cells from (ROW, COLUMN) show TEXT: the glyph's lit
//       pixels in the colour, the rest of each cell black
//   marker PX PY PW PH TIMEOUT_MS X1 Y1 X2 Y2
//       until the marker (a plus of five light-blue pixels) has its centre
//       in the screen rectangle from (X1, Y1) to (X2, Y2); prints
//       "marker X Y"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game_x_display.h"

namespace {

using namespace game_x;

// Glyphs read from the console font the text grid's character set comes from.
struct Glyph {
    unsigned char code;
    unsigned char rows[8];
};
constexpr Glyph glyphs[] = {
#include "platform/font_expected.inc"
};

const Glyph* glyph_of(unsigned char code) {
    for (const Glyph& glyph : glyphs) {
        if (glyph.code == code) {
            return &glyph;
        }
    }
    return nullptr;
}

int usage(const char* why) {
    std::fprintf(stderr, "game_x_helper: %s\n", why);
    return 2;
}

bool parse_int(const char* text, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 0);
    if (end == text || *end != '\0' || parsed < -1000000 || parsed > 1000000) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

bool parse_colour(const char* text, unsigned& colour) {
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(text, &end, 16);
    if (end == text || *end != '\0' || parsed > 0xFFFFFFu) {
        return false;
    }
    colour = static_cast<unsigned>(parsed);
    return true;
}

bool parse_picture(char** arguments, Picture& picture, int& timeout_ms) {
    return parse_int(arguments[0], picture.x) && parse_int(arguments[1], picture.y) &&
           parse_int(arguments[2], picture.width) && parse_int(arguments[3], picture.height) &&
           picture.width > 0 && picture.height > 0 && parse_int(arguments[4], timeout_ms);
}

// Pixels ---------------------------------------------------------------------

struct PixelWanted {
    int x = 0;
    int y = 0;
    bool arena = false;  // any pure green of level 200 to 254
    unsigned colour = 0;
};

bool is_arena_green(unsigned rgb) {
    const unsigned q = quantised(rgb);
    const unsigned green = (q >> 8) & 0xFFu;
    return (q & 0xFF00FFu) == 0 && green >= (200u & 0xFCu) && green <= (254u & 0xFCu);
}

bool parse_pixel(const char* text, PixelWanted& wanted) {
    char x[16], y[16], colour[16];
    if (std::sscanf(text, "%15[^,],%15[^,],%15s", x, y, colour) != 3 ||
        !parse_int(x, wanted.x) || !parse_int(y, wanted.y) || wanted.x < 0 || wanted.y < 0 ||
        wanted.x >= screen_width || wanted.y >= screen_height) {
        return false;
    }
    if (std::strcmp(colour, "arena") == 0) {
        wanted.arena = true;
        return true;
    }
    return parse_colour(colour, wanted.colour);
}

int expect_pixels(Display* display, char** arguments, int count) {
    Picture picture{};
    int timeout_ms = 0;
    if (count < 6 || !parse_picture(arguments, picture, timeout_ms)) {
        return usage("pixels wants PX PY PW PH TIMEOUT_MS X,Y,COLOUR...");
    }
    std::vector<PixelWanted> wanted;
    ScreenArea area{screen_width, screen_height, -1, -1};
    for (int i = 5; i < count; ++i) {
        PixelWanted pixel;
        if (!parse_pixel(arguments[i], pixel)) {
            return usage("a pixel is X,Y,RRGGBB or X,Y,arena");
        }
        wanted.push_back(pixel);
        area = {std::min(area.x1, pixel.x), std::min(area.y1, pixel.y), std::max(area.x2, pixel.x),
                std::max(area.y2, pixel.y)};
    }
    return poll_until(display, picture, area, timeout_ms,
                      [&](const Capture& capture, std::string& seen) {
                          seen.clear();
                          for (const PixelWanted& pixel : wanted) {
                              const unsigned got = capture.at(pixel.x, pixel.y);
                              const bool ok = pixel.arena ? is_arena_green(got)
                                                          : quantised(got) == quantised(pixel.colour);
                              if (!ok) {
                                  seen += "(" + std::to_string(pixel.x) + ", " +
                                          std::to_string(pixel.y) + ") is " + colour_text(got) +
                                          " where " +
                                          (pixel.arena ? std::string("arena green")
                                                       : colour_text(pixel.colour)) +
                                          " belongs; ";
                              }
                          }
                          return seen.empty();
                      });
}

// Text -------------------------------------------------------------------------

int expect_text(Display* display, char** arguments, int count) {
    Picture picture{};
    int timeout_ms = 0;
    int row = 0;
    int column = 0;
    unsigned colour = 0;
    if (count != 9 || !parse_picture(arguments, picture, timeout_ms) ||
        !parse_int(arguments[5], row) || !parse_int(arguments[6], column) ||
        !parse_colour(arguments[7], colour) || row < 1 || column < 1) {
        return usage("text wants PX PY PW PH TIMEOUT_MS ROW COLUMN RRGGBB TEXT");
    }
    const std::string text = arguments[8];
    std::vector<const Glyph*> cells;
    for (const char character : text) {
        const Glyph* glyph = glyph_of(static_cast<unsigned char>(character));
        if (glyph == nullptr) {
            return usage("a character of the text has no reference glyph");
        }
        cells.push_back(glyph);
    }
    const int left = (column - 1) * 8;
    const int top = (row - 1) * 8;
    const ScreenArea area{left, top, left + 8 * static_cast<int>(cells.size()) - 1, top + 7};
    if (cells.empty() || area.x2 >= screen_width || area.y2 >= screen_height) {
        return usage("the text does not fit on the screen");
    }
    return poll_until(
        display, picture, area, timeout_ms, [&](const Capture& capture, std::string& seen) {
            std::ostringstream picture_seen;
            bool matches = true;
            for (int y = 0; y < 8; ++y) {
                for (std::size_t cell = 0; cell < cells.size(); ++cell) {
                    for (int x = 0; x < 8; ++x) {
                        const bool lit = ((cells[cell]->rows[y] >> (7 - x)) & 1u) != 0;
                        const unsigned got =
                            quantised(capture.at(left + 8 * static_cast<int>(cell) + x, top + y));
                        const unsigned want = lit ? quantised(colour) : 0u;
                        matches = matches && got == want;
                        picture_seen << (got == 0 ? '.' : got == quantised(colour) ? '#' : '?');
                    }
                }
                picture_seen << (y < 7 ? "|" : "");
            }
            seen = "the cells show " + picture_seen.str() + " ('#' the colour, '?' another)";
            return matches;
        });
}

// The marker -----------------------------------------------------------------

int find_marker(Display* display, char** arguments, int count) {
    Picture picture{};
    int timeout_ms = 0;
    ScreenArea wanted{};
    if (count != 9 || !parse_picture(arguments, picture, timeout_ms) ||
        !parse_int(arguments[5], wanted.x1) || !parse_int(arguments[6], wanted.y1) ||
        !parse_int(arguments[7], wanted.x2) || !parse_int(arguments[8], wanted.y2)) {
        return usage("marker wants PX PY PW PH TIMEOUT_MS X1 Y1 X2 Y2");
    }
    wanted = {std::max(wanted.x1, 1), std::max(wanted.y1, 1), std::min(wanted.x2, screen_width - 2),
              std::min(wanted.y2, screen_height - 2)};
    if (wanted.x1 > wanted.x2 || wanted.y1 > wanted.y2) {
        return usage("the marker's rectangle is empty");
    }
    const ScreenArea area{wanted.x1 - 1, wanted.y1 - 1, wanted.x2 + 1, wanted.y2 + 1};
    const unsigned want = quantised(marker_colour);
    int found_x = 0;
    int found_y = 0;
    const int status = poll_until(
        display, picture, area, timeout_ms, [&](const Capture& capture, std::string& seen) {
            const auto lit = [&](int x, int y) { return quantised(capture.at(x, y)) == want; };
            int lit_pixels = 0;
            for (int y = area.y1; y <= area.y2; ++y) {
                for (int x = area.x1; x <= area.x2; ++x) {
                    lit_pixels += lit(x, y) ? 1 : 0;
                }
            }
            if (find_marker_in(capture, wanted, found_x, found_y)) {
                return true;
            }
            seen = "no marker there (" + std::to_string(lit_pixels) + " pixels of its colour)";
            return false;
        });
    if (status == 0) {
        std::printf("marker %d %d\n", found_x, found_y);
    }
    return status;
}

// Window-manager stand-ins ------------------------------------------------------

int cover(Display* display, char** arguments, int count) {
    int x = 0, y = 0, width = 0, height = 0, milliseconds = 0;
    if (count != 6 || !parse_int(arguments[0], x) || !parse_int(arguments[1], y) ||
        !parse_int(arguments[2], width) || !parse_int(arguments[3], height) ||
        !parse_int(arguments[4], milliseconds) || width <= 0 || height <= 0 ||
        (std::strcmp(arguments[5], "pointer") != 0 && std::strcmp(arguments[5], "focus") != 0)) {
        return usage("cover wants X Y W H MS pointer|focus");
    }
    const bool take_focus = std::strcmp(arguments[5], "focus") == 0;
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(display, screen);
    const Window window = XCreateWindow(
        display, RootWindow(display, screen), x, y, static_cast<unsigned>(width),
        static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, window);
    XSync(display, False);
    if (take_focus) {
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
    }
    std::puts("covered");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    XDestroyWindow(display, window);
    XSync(display, False);
    std::puts("uncovered");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage("usage: game_x_helper close|cover|pixels|text|marker ...");
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return usage("cannot open the display");
    }
    const std::string command = argv[1];
    char** arguments = argv + 2;
    const int count = argc - 2;
    int status = 2;
    if (command == "close" && count == 1) {
        status = x_support::send_close(display, static_cast<Window>(std::strtoul(arguments[0], nullptr, 0)));
    } else if (command == "cover") {
        status = cover(display, arguments, count);
    } else if (command == "pixels") {
        status = expect_pixels(display, arguments, count);
    } else if (command == "text") {
        status = expect_text(display, arguments, count);
    } else if (command == "marker") {
        status = find_marker(display, arguments, count);
    } else {
        status = usage("unknown command");
    }
    XCloseDisplay(display);
    return status;
}
