// From a pointer move to its pixels in the X server, measured from outside
// the game: independent code that moves the pointer with XTest and polls the
// screen with XShmGetImage until the cursor marker (four pixels of the
// run's cursor colour, 3 pixels from the pointer on each side) shows at the
// new place. Run it beside `loopchase_window_bench show-run` under Xvfb at
// 640 x 480, where the game's picture is the root window's.
//
//   loopchase_input_latency [SAMPLES]
//
// Between two moves it waits 3 to 13 ms, drawn afresh each time, so that the
// moves fall anywhere in the game's frames and presents. Prints the median,
// 90th percentile and maximum in milliseconds (input_to_photon_ms,
// input_to_photon_p90_ms, input_to_photon_max_ms) and the moves never shown
// within 200 ms (input_to_photon_missed).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/own_clock.h"
#include "bench/own_shm.h"
#include "bench/report.h"

namespace {

// The cursor colour 0xFF64FA64 as the game shows it: each channel cut to
// 5-6-5 and widened again.
constexpr unsigned long cursor_pixel = 0x63FB63;
constexpr int arm = 3;
constexpr int box = 2 * arm + 1;
constexpr std::int64_t give_up_ns = 200'000'000;

using bench::own::now_ns;

struct RootPicture {
    Display* display = nullptr;
    ::Window root = 0;
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
};

bool open_root_picture(RootPicture& s) {
    s.display = XOpenDisplay(nullptr);
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (s.display == nullptr || XShmQueryExtension(s.display) == False ||
        XTestQueryExtension(s.display, &event_base, &error_base, &major, &minor) == False) {
        return false;
    }
    const int screen = DefaultScreen(s.display);
    s.root = RootWindow(s.display, screen);
    s.image = XShmCreateImage(s.display, DefaultVisual(s.display, screen),
                              static_cast<unsigned>(DefaultDepth(s.display, screen)), ZPixmap, nullptr, &s.segment,
                              box, box);
    if (s.image == nullptr) {
        return false;
    }
    return bench::own::attach_shared_memory(s.display, *s.image, s.segment);
}

// Whether the cursor marker shows around (x, y) in the X server now.
bool marker_at(RootPicture& s, int x, int y) {
    if (XShmGetImage(s.display, s.root, s.image, x - arm, y - arm, AllPlanes) == False) {
        return false;
    }
    return XGetPixel(s.image, 0, arm) == cursor_pixel && XGetPixel(s.image, box - 1, arm) == cursor_pixel &&
           XGetPixel(s.image, arm, 0) == cursor_pixel && XGetPixel(s.image, arm, box - 1) == cursor_pixel;
}

// Moves the pointer to (x, y); the nanoseconds until its marker showed
// there, or -1 when it did not within give_up_ns.
std::int64_t time_move(RootPicture& s, int x, int y) {
    XTestFakeMotionEvent(s.display, -1, x, y, CurrentTime);
    XFlush(s.display);
    const std::int64_t moved = now_ns();
    for (;;) {
        const std::int64_t now = now_ns();
        if (marker_at(s, x, y)) {
            return now_ns() - moved;
        }
        if (now - moved > give_up_ns) {
            return -1;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    RootPicture s;
    if (!open_root_picture(s)) {
        std::fprintf(stderr, "loopchase_input_latency: no X display with MIT-SHM and XTest\n");
        return 1;
    }
    const int targets[2][2] = {{290, 225}, {350, 255}};
    // The game's run first shows its marker: up to 10 s for it to start.
    const std::int64_t start = now_ns();
    while (time_move(s, targets[0][0], targets[0][1]) < 0) {
        if (now_ns() - start > 10'000'000'000) {
            std::fprintf(stderr, "loopchase_input_latency: the cursor marker never showed\n");
            return 1;
        }
    }
    std::uint32_t state = 2024;
    std::vector<double> latencies_ms;
    int missed = 0;
    for (int i = 0; i < samples; ++i) {
        state = state * 1664525u + 1013904223u;
        bench::own::sleep_until(now_ns() + 3'000'000 + static_cast<std::int64_t>((state >> 8) % 10'000'000u));
        const int* target = targets[(i + 1) % 2];
        const std::int64_t ns = time_move(s, target[0], target[1]);
        if (ns < 0) {
            ++missed;
        } else {
            latencies_ms.push_back(static_cast<double>(ns) / 1e6);
        }
    }
    if (latencies_ms.empty()) {
        std::fprintf(stderr, "loopchase_input_latency: no move was shown\n");
        return 1;
    }
    std::printf("pointer move to pixels: %zu moves, median %.2f ms, p90 %.2f ms, max %.2f ms, %d never shown\n",
                latencies_ms.size(), bench::median(latencies_ms), bench::percentile(latencies_ms, 0.9),
                *std::max_element(latencies_ms.begin(), latencies_ms.end()), missed);
    bench::figure("input_to_photon_ms", bench::median(latencies_ms), "ms");
    bench::detail("input_to_photon_p90_ms", bench::percentile(latencies_ms, 0.9), "ms");
    bench::detail("input_to_photon_max_ms", *std::max_element(latencies_ms.begin(), latencies_ms.end()), "ms");
    bench::detail("input_to_photon_missed", missed, "moves");
    XCloseDisplay(s.display);
    return 0;
}
