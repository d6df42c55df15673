// The plain way of showing the game, for comparison with the window back
// end: the same run as loopchase_window_bench cpu-run (the game's own frame,
// 81 chasers, the marker still, one frame every 4 ms of real time), drawn on
// the headless platform's frame buffer, and every 10 ms the whole 640 x 480
// RGB565 frame streamed through SDL's renderer: SDL_UpdateTexture of a
// streaming texture, SDL_RenderCopy, SDL_RenderPresent, without vsync.
//
//   loopchase_plain_present_bench [SECONDS]     default 10
//
// Prints the renderer used and "figure cpu_run_plain_pct VALUE %": the
// process's CPU time (user + system) over wall time.
#include <SDL.h>
#include <sys/resource.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench/clocks.h"
#include "bench/run_field.h"
#include "platform/internal/headless.h"
#include "platform/platform.h"

namespace {

using bench::cpu_ns;
using bench::monotonic_ns;
using bench::sleep_until_ns;

constexpr std::int64_t frame_ns = 4'000'000;
constexpr std::int64_t present_period_ns = 10'000'000;

// The window with its renderer and texture, released in reverse order.
struct Display {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;

    Display() = default;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    ~Display() {
        if (texture != nullptr) {
            SDL_DestroyTexture(texture);
        }
        if (renderer != nullptr) {
            SDL_DestroyRenderer(renderer);
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_Quit();
    }

    bool open() {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            return false;
        }
        window = SDL_CreateWindow("loopchase plain", 0, 0, 640, 480, 0);
        renderer = window != nullptr ? SDL_CreateRenderer(window, -1, 0) : nullptr;
        texture = renderer != nullptr ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565,
                                                          SDL_TEXTUREACCESS_STREAMING, 640, 480)
                                      : nullptr;
        return texture != nullptr;
    }

    void present(const std::uint16_t* pixels) {
        SDL_UpdateTexture(texture, nullptr, pixels, 640 * static_cast<int>(sizeof(std::uint16_t)));
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }
};

void pump_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (!(seconds > 0.0)) {
        std::fprintf(stderr, "usage: loopchase_plain_present_bench [SECONDS]\n");
        return 2;
    }
    Display display;
    if (!display.open()) {
        std::fprintf(stderr, "loopchase_plain_present_bench: no renderer: %s\n", SDL_GetError());
        return 1;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(display.renderer, &info);
    std::printf("renderer: %s\n", info.name != nullptr ? info.name : "?");

    platform::headless::reset(1.0);
    platform::open_screen(640, 480, 16, 1, true, 0);
    platform::script::Event pointer;
    pointer.kind = platform::script::EventKind::mouse;
    pointer.x = 320;
    pointer.y = 240;
    platform::headless::apply(pointer);
    bench::RunField field;
    bench::start_run(field, 81);

    const auto play_for = [&](std::int64_t length_ns, int& frames, int& presents) {
        std::int64_t deadline = monotonic_ns();
        std::int64_t next_present = deadline;
        const std::int64_t end = deadline + length_ns;
        while (monotonic_ns() < end) {
            bench::play_kept_frame(field);
            ++frames;
            pump_events();
            // On a 10 ms schedule: after the frame that crosses each mark.
            const std::int64_t now = monotonic_ns();
            if (now >= next_present) {
                display.present(platform::headless::screen_pixels());
                ++presents;
                next_present += present_period_ns;
                if (next_present <= now) {
                    next_present = now + present_period_ns;
                }
            }
            deadline += frame_ns;
            sleep_until_ns(deadline);
        }
    };
    int frames = 0;
    int presents = 0;
    play_for(100'000'000, frames, presents);  // the renderer's first frames cost more
    frames = 0;
    presents = 0;
    const std::int64_t wall_start = monotonic_ns();
    const std::int64_t cpu_start = cpu_ns();
    play_for(static_cast<std::int64_t>(seconds * 1e9), frames, presents);
    const double wall = static_cast<double>(monotonic_ns() - wall_start);
    const double cpu = static_cast<double>(cpu_ns() - cpu_start);
    std::printf("plain run: %d frames and %d presents in %.2f s, CPU %.3f s\n", frames, presents, wall / 1e9,
                cpu / 1e9);
    std::printf("figure cpu_run_plain_pct %.6g %%\n", 100.0 * cpu / wall);
    return 0;
}
