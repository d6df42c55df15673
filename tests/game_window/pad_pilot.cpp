// The gamepad test's player: it looks at the game's screen on the X display
// as a player would (the marker, the ring) and steers the left stick of the
// test pad (virtual_pad.cpp) by writing the pad's lines to PAD.
//
//   game_pad_pilot PX PY PW PH TIMEOUT_MS PAD
//
// P is the display rectangle that shows the game's screen, as for
// game_x_helper. The pilot steers to the ring until it is taken (gone from
// where it was, with the marker on it), then straight out from the arena's
// centre until the marker is gone or stands still (the results screen), and
// lets go of the stick. It prints "ring X Y taken with the marker at MX MY" and exits 0;
// 1 when the marker is lost before the ring is taken (a capture) or the time
// runs out; 2 for a usage fault.
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "game_x_display.h"

namespace {

using namespace game_x;
using Clock = std::chrono::steady_clock;

constexpr unsigned ring_colour = 0xE1E196u;
constexpr int centre_x = 320;
constexpr int centre_y = 240;
constexpr int ring_box = 16;  // a ring's outline, radius 7, fits in 15 x 15
constexpr int taken_within = 12;  // the marker this near the ring's centre when it goes
constexpr auto out_still_after = std::chrono::milliseconds(400);
// Steered, the marker moves at least a pixel in this time (at the slowest
// offset, 24 pixels, a pixel in about 80 ms); standing still longer, the run
// has ended (a capture: the results screen shows the last frame).
constexpr auto marker_still_after = std::chrono::milliseconds(1000);

struct Seen {
    bool marker = false;
    int marker_x = 0;
    int marker_y = 0;
    bool ring = false;
    int ring_x = 0;
    int ring_y = 0;
};

// The middle of the ring colour's pixels when they fit in one ring's box (a
// chaser's erase may have cut a few of them).
bool find_ring(const Capture& capture, int& x, int& y) {
    const unsigned want = quantised(ring_colour);
    int x1 = screen_width, y1 = screen_height, x2 = -1, y2 = -1;
    for (int row = 0; row < screen_height; ++row) {
        for (int column = centre_x - 240; column <= centre_x + 240; ++column) {
            if (quantised(capture.at(column, row)) == want) {
                x1 = std::min(x1, column);
                y1 = std::min(y1, row);
                x2 = std::max(x2, column);
                y2 = std::max(y2, row);
            }
        }
    }
    if (x2 < 0 || x2 - x1 >= ring_box || y2 - y1 >= ring_box) {
        return false;
    }
    x = (x1 + x2) / 2;
    y = (y1 + y2) / 2;
    return true;
}

Seen look(Capture& capture) {
    Seen seen;
    if (!capture.take()) {
        return seen;
    }
    seen.marker = find_marker_in(capture, {1, 1, screen_width - 2, screen_height - 2}, seen.marker_x,
                                 seen.marker_y);
    seen.ring = find_ring(capture, seen.ring_x, seen.ring_y);
    return seen;
}

// A stick axis that asks for an offset of about `pixels` from the centre:
// past the dead zone, then rising to full tilt at 240 pixels.
int axis_for(double pixels) {
    const double magnitude = std::min(32767.0, 4000.0 + std::fabs(pixels) * 120.0);
    return static_cast<int>(pixels < 0 ? -magnitude : magnitude);
}

class Stick {
public:
    explicit Stick(std::FILE* pad) : pad_(pad) {}

    // Towards (dx, dy) at an offset of `speed` pixels.
    void push(double dx, double dy, double speed) {
        const double length = std::max(std::hypot(dx, dy), 1.0);
        set(axis_for(dx / length * speed), axis_for(dy / length * speed));
    }

    void let_go() { set(0, 0); }

private:
    void set(int x, int y) {
        if (x != x_ || y != y_) {
            std::fprintf(pad_, "stick %d %d\n", x, y);
            std::fflush(pad_);
            x_ = x;
            y_ = y;
        }
    }

    std::FILE* pad_;
    int x_ = 1;  // not yet set
    int y_ = 1;
};

// Steers to the ring until it is taken; false when the marker is lost or the
// time runs out first.
bool take_ring(Capture& capture, Stick& stick, Clock::time_point give_up) {
    Seen aim;
    auto moved = Clock::now();
    while (Clock::now() < give_up) {
        const Seen now = look(capture);
        if (now.marker && (now.marker_x != aim.marker_x || now.marker_y != aim.marker_y)) {
            moved = Clock::now();
            aim.marker = true;
            aim.marker_x = now.marker_x;
            aim.marker_y = now.marker_y;
        } else if (Clock::now() - moved > marker_still_after) {
            std::printf("the marker stood still or went before the ring was taken\n");
            return false;
        }
        // Gone, or a new one far from it: a few pixels cut by an erase are no take.
        const bool ring_gone =
            !now.ring || std::hypot(now.ring_x - aim.ring_x, now.ring_y - aim.ring_y) > ring_box;
        if (aim.ring && ring_gone &&
            std::hypot(aim.marker_x - aim.ring_x, aim.marker_y - aim.ring_y) <= taken_within) {
            std::printf("ring %d %d taken with the marker at %d %d\n", aim.ring_x, aim.ring_y,
                        aim.marker_x, aim.marker_y);
            return true;
        }
        if (now.ring) {
            aim.ring = true;
            aim.ring_x = now.ring_x;
            aim.ring_y = now.ring_y;
        }
        if (aim.ring && aim.marker) {
            const double dx = aim.ring_x - aim.marker_x;
            const double dy = aim.ring_y - aim.marker_y;
            // Slower near the ring, so as not to overshoot it.
            stick.push(dx, dy, std::clamp(2.5 * std::hypot(dx, dy), 24.0, 240.0));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("the ring was not taken in time\n");
    return false;
}

// Straight out from the centre, until the marker is gone or stands still
// (the results screen shows the run's last frame under its text).
void steer_out(Capture& capture, Stick& stick, Clock::time_point give_up) {
    auto moved = Clock::now();
    Seen last;
    while (Clock::now() < give_up && Clock::now() - moved < out_still_after) {
        const Seen now = look(capture);
        if (now.marker && (now.marker_x != last.marker_x || now.marker_y != last.marker_y)) {
            moved = Clock::now();
            last = now;
            stick.push(now.marker_x - centre_x, now.marker_y - centre_y, 240.0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int usage() {
    std::fprintf(stderr, "usage: game_pad_pilot PX PY PW PH TIMEOUT_MS PAD\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        return usage();
    }
    Picture picture{std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])};
    const int timeout_ms = std::atoi(argv[5]);
    if (picture.width <= 0 || picture.height <= 0 || timeout_ms <= 0) {
        return usage();
    }
    std::FILE* pad = std::fopen(argv[6], "w");
    if (pad == nullptr) {
        std::perror(argv[6]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "game_pad_pilot: cannot open the display\n");
        std::fclose(pad);
        return 2;
    }
    const auto give_up = Clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 1;
    {
        Capture capture(display, picture, {0, 0, screen_width - 1, screen_height - 1});
        Stick stick(pad);
        if (take_ring(capture, stick, give_up)) {
            steer_out(capture, stick, give_up);
            status = 0;
        }
        stick.let_go();
    }
    XCloseDisplay(display);
    std::fclose(pad);
    return status;
}
