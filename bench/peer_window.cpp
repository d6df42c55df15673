// A peer of the game's window, independent code sharing nothing with the
// game or its platform: what a minimal program doing the window's job costs
// on this machine. A 640 x 480 X11 window with a shared-memory picture; a
// frame every 4 ms (a sleep toward an absolute deadline) in which CHASERS
// single pixels of the picture move, erased and drawn, the rows they touch
// noted; and from
// 10 ms after the last one on, at the start of the next frame's sleep, one
// MIT-SHM put of the band of changed rows, its completion read at once.
// With --floor each frame also does the frame floor's work for CHASERS
// chasers (bench/frame_floor.h).
//
//   loopchase_peer_window [SECONDS] [CHASERS] [--floor]
//
// Prints the process's CPU time (user + system) over wall time after the
// first second (peer_cpu_pct; with --floor, peer_floor_cpu_pct_CHASERS).
// Run it under Xvfb at 640 x 480, as the window benchmarks are.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/frame_floor.h"
#include "bench/own_clock.h"
#include "bench/own_shm.h"
#include "bench/report.h"

namespace {

constexpr int width = 640;
constexpr int height = 480;
constexpr std::int64_t frame_ns = 4'000'000;
constexpr std::int64_t put_period_ns = 10'000'000;

using bench::own::cpu_ns;
using bench::own::now_ns;
using bench::own::sleep_until;

struct PeerWindow {
    Display* display = nullptr;
    ::Window window = 0;
    GC gc = nullptr;
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
    int completion_type = 0;
};

bool open_window(PeerWindow& w) {
    w.display = XOpenDisplay(nullptr);
    if (w.display == nullptr || XShmQueryExtension(w.display) == False) {
        return false;
    }
    const int screen = DefaultScreen(w.display);
    Visual* visual = DefaultVisual(w.display, screen);
    const int depth = DefaultDepth(w.display, screen);
    w.window = XCreateSimpleWindow(w.display, RootWindow(w.display, screen), 0, 0, width, height, 0, 0, 0);
    XStoreName(w.display, w.window, "loopchase_peer_window");
    XMapWindow(w.display, w.window);
    w.gc = XCreateGC(w.display, w.window, 0, nullptr);
    w.image = XShmCreateImage(w.display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &w.segment,
                              width, height);
    if (w.image == nullptr) {
        return false;
    }
    w.completion_type = XShmGetEventBase(w.display) + ShmCompletion;
    return bench::own::attach_shared_memory(w.display, *w.image, w.segment);
}

Bool is_completion(Display*, XEvent* event, XPointer type) {
    return event->type == *reinterpret_cast<const int*>(type);
}

// Rows [top, bottom] of the picture onto the window.
void put_rows(PeerWindow& w, int top, int bottom) {
    XShmPutImage(w.display, w.window, w.gc, w.image, 0, top, 0, top, width, static_cast<unsigned>(bottom - top + 1),
                 True);
    XEvent completion;
    XIfEvent(w.display, &completion, is_completion, reinterpret_cast<XPointer>(&w.completion_type));
}

struct Swarm {
    std::vector<int> x;
    std::vector<int> y;
    std::uint32_t state = 12345;
    int next(int range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(range));
    }
};

// One frame's drawing: each pixel erased, moved by at most one, drawn.
void move_swarm(Swarm& swarm, XImage& image, int& top, int& bottom) {
    const auto pixel = [&image](int x, int y) -> std::uint32_t& {
        return reinterpret_cast<std::uint32_t*>(image.data + static_cast<std::ptrdiff_t>(y) * image.bytes_per_line)[x];
    };
    for (std::size_t i = 0; i < swarm.x.size(); ++i) {
        pixel(swarm.x[i], swarm.y[i]) = 0;
        top = std::min(top, swarm.y[i]);
        bottom = std::max(bottom, swarm.y[i]);
        swarm.x[i] = std::clamp(swarm.x[i] + swarm.next(3) - 1, 0, width - 1);
        swarm.y[i] = std::clamp(swarm.y[i] + swarm.next(3) - 1, 0, height - 1);
        pixel(swarm.x[i], swarm.y[i]) = 0xFFFFFFu;
        top = std::min(top, swarm.y[i]);
        bottom = std::max(bottom, swarm.y[i]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const int chasers = argc > 2 ? std::atoi(argv[2]) : 81;
    const bool with_floor = argc > 3 && std::strcmp(argv[3], "--floor") == 0;
    PeerWindow w;
    if (!open_window(w)) {
        std::fprintf(stderr, "loopchase_peer_window: no X display with MIT-SHM\n");
        return 1;
    }
    if (w.image->bits_per_pixel != 32) {
        std::fprintf(stderr, "loopchase_peer_window: wants a 24-bit display of 32 bits a pixel\n");
        return 1;
    }
    std::memset(w.image->data, 0, static_cast<std::size_t>(w.image->bytes_per_line) * height);
    Swarm swarm;
    for (int i = 0; i < chasers; ++i) {
        swarm.x.push_back(220 + swarm.next(200));
        swarm.y.push_back(140 + swarm.next(200));
    }
    bench::Floor floor;
    const std::int64_t start = now_ns();
    std::int64_t deadline = start;
    std::int64_t last_put = start - put_period_ns;
    std::int64_t measured_from = 0;
    std::int64_t cpu_from = 0;
    int top = height;
    int bottom = -1;
    for (;;) {
        if (with_floor) {
            bench::floor_frame(floor, chasers);
        }
        move_swarm(swarm, *w.image, top, bottom);
        deadline += frame_ns;
        const std::int64_t now = now_ns();
        if (now - last_put >= put_period_ns && top <= bottom) {
            put_rows(w, top, bottom);
            last_put = now;
            top = height;
            bottom = -1;
        }
        if (measured_from == 0 && now - start >= 1'000'000'000) {
            measured_from = now;
            cpu_from = cpu_ns();
        }
        if (measured_from != 0 && now - measured_from >= static_cast<std::int64_t>(seconds * 1e9)) {
            break;
        }
        sleep_until(deadline);
    }
    const double wall = static_cast<double>(now_ns() - measured_from);
    const double cpu = static_cast<double>(cpu_ns() - cpu_from);
    std::printf("peer window, %d chasers%s: CPU %.3f s in %.2f s\n", chasers, with_floor ? " and the frame floor" : "",
                cpu / 1e9, wall / 1e9);
    const std::string name = with_floor ? "peer_floor_cpu_pct_" + std::to_string(chasers) : "peer_cpu_pct";
    bench::figure(name.c_str(), 100.0 * cpu / wall, "%");
    XCloseDisplay(w.display);
    return 0;
}
