// The CPU share of the game while it waits, on a real display (run it under
// Xvfb with a 640 x 480 screen): the process's CPU time (user + system) over
// wall time, measured by a second thread from a moment after the wait began
// for SECONDS (default 10); that thread prints the figure and ends the
// program, since none of these waits returns on its own.
//
//   loopchase_idle_bench title [SECONDS]
//       the still title page: the game's start-up and its real title screen
//       loop, measured from 1.5 s after the page began (cpu_title_pct)
//   loopchase_idle_bench results [SECONDS]
//       the results screen waiting for an answer: end_run after a capture,
//       no button held (cpu_results_pct)
//   loopchase_idle_bench release [SECONDS]
//       end_run's wait for the buttons to be released, the left button held
//       all along (cpu_release_pct)
//   loopchase_idle_bench away [SECONDS]
//       the same wait with the pointer outside the window, so that there is
//       no reading at all (cpu_away_pct)
//   loopchase_idle_bench sleep [SECONDS]
//       no game: a bare loop of 4 ms sleeps toward absolute times, what any
//       frame-paced program costs on this machine (cpu_sleep_pct)
//   loopchase_idle_bench sleep20 [SECONDS]
//       the same with 20 ms sleeps, the title page's pace (cpu_sleep20_pct)
//
// Before the end-of-run waits it prints "waiting for: ..." and waits (10 ms
// steps, not measured) until the mouse reading shows what the case needs:
// scripts/bench then presses the button or moves the window away from the
// pointer with xdotool.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/clocks.h"
#include "bench/report.h"
#include "model/game_records.h"
#include "platform/platform.h"
#include "play/run_end.h"
#include "shell/game.h"
#include "shell/title_screen.h"

namespace {

using bench::cpu_ns;
using bench::monotonic_ns;

// Starts the thread that, after `settle_ms`, measures for `seconds`, prints
// the figure and ends the program.
void measure_then_exit(const char* figure_name, int settle_ms, double seconds) {
    std::thread([figure_name, settle_ms, seconds] {
        std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
        const std::int64_t wall_start = monotonic_ns();
        const std::int64_t cpu_start = cpu_ns();
        std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9)));
        const double wall = static_cast<double>(monotonic_ns() - wall_start);
        const double cpu = static_cast<double>(cpu_ns() - cpu_start);
        std::printf("%s: CPU %.3f s in %.2f s\n", figure_name, cpu / 1e9, wall / 1e9);
        bench::figure(figure_name, 100.0 * cpu / wall, "%");
        std::_Exit(0);
    }).detach();
}

struct Game {
    ScreenInfo screen{};
    Player player{};
    RecordTable records{};
    RunState run{};
    GameSettings settings{};
};

void start_game(Game& game) {
    platform::seed_random(1.0);
    start_up(game.screen, game.records, game.settings, game.run);
}

[[noreturn]] void measure_title(double seconds) {
    Game game;
    start_game(game);
    measure_then_exit("cpu_title_pct", 1500, seconds);
    for (;;) {
        title_screen(game.player, game.screen, game.records, game.settings);
        // Left only with Esc or a button: back to the page, as the game
        // would after a run.
        std::printf("the title page was left (buttons %" PRId32 "); shown again\n", game.player.buttons);
    }
}

// Waits, unmeasured, until a mouse reading gives these buttons (-1: none).
bool wait_for_buttons(std::int32_t wanted, const char* what) {
    std::printf("waiting for: %s\n", what);
    std::fflush(stdout);
    const std::int64_t give_up = monotonic_ns() + 20'000'000'000LL;
    while (monotonic_ns() < give_up) {
        const platform::MouseReading reading = platform::read_mouse();
        if (reading.buttons == wanted) {
            return true;
        }
        platform::wait_uninterruptible(10);
    }
    std::printf("the mouse never showed %s\n", what);
    return false;
}

// A capture with the marker at the centre, then end_run's waits.
int measure_end_of_run(const char* figure_name, std::int32_t buttons, const char* what, double seconds) {
    Game game;
    start_game(game);
    game.player.x = static_cast<float>(game.screen.centre_x);
    game.player.y = static_cast<float>(game.screen.centre_y);
    if (!wait_for_buttons(buttons, what)) {
        return 1;
    }
    measure_then_exit(figure_name, 1000, seconds);
    end_run(game.player, game.records, game.screen, game.settings, game.run);
    std::printf("end_run returned before the measurement ended (buttons %" PRId32 ")\n", game.player.buttons);
    return 1;
}

[[noreturn]] void measure_sleep(const char* figure_name, std::int64_t period_ns, double seconds) {
    measure_then_exit(figure_name, 1000, seconds);
    for (std::int64_t wake = monotonic_ns();;) {
        wake += period_ns;
        bench::sleep_until_ns(wake);
    }
}

int usage() {
    std::fprintf(stderr, "usage: loopchase_idle_bench title|results|release|away|sleep|sleep20 [SECONDS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    const std::string command = argv[1];
    const double seconds = std::max(0.5, argc > 2 ? std::atof(argv[2]) : 10.0);
    if (command == "title") {
        measure_title(seconds);
    }
    if (command == "results") {
        return measure_end_of_run("cpu_results_pct", 0, "no button held over the window", seconds);
    }
    if (command == "release") {
        return measure_end_of_run("cpu_release_pct", 1, "the left button held over the window", seconds);
    }
    if (command == "away") {
        return measure_end_of_run("cpu_away_pct", -1, "the pointer outside the window", seconds);
    }
    if (command == "sleep") {
        measure_sleep("cpu_sleep_pct", 4'000'000, seconds);
    }
    if (command == "sleep20") {
        measure_sleep("cpu_sleep20_pct", 20'000'000, seconds);
    }
    return usage();
}
