// The window back end measured on a real display (run it under Xvfb with a
// 640 x 480 screen, where the game's full screen is the whole display):
//
//   loopchase_window_bench present [COUNT]
//       one present in microseconds, median and mean of COUNT (default 400):
//       the whole screen changed; the rows one frame of a run changes (81
//       chasers moved, erased and drawn, and the marker); nothing changed
//   loopchase_window_bench period [FRAMES]
//       the frame period of a run in real time (default 2500 frames): the
//       game's own frame (play_frame) on the window platform, 81 chasers, the
//       marker still; mean and 99th percentile in milliseconds
//   loopchase_window_bench cpu-run [SECONDS]
//       the process's CPU time (user + system) over wall time during such a
//       run (default 10 s)
//   loopchase_window_bench cpu-title [SECONDS]
//       the same on the still title page: the game's start-up and its real
//       title screen loop, measured from 1.5 s after the page began
//
// Every figure is printed as "figure NAME VALUE UNIT", figures that explain
// them as "detail NAME VALUE UNIT"; other lines say what was seen.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/clocks.h"
#include "bench/run_field.h"
#include "model/game_records.h"
#include "platform/platform.h"
#include "platform/internal/window_internal.h"
#include "play/chaser_motion.h"
#include "play/marker_motion.h"
#include "play/play_field.h"
#include "play/run_loop.h"
#include "shell/game.h"
#include "shell/title_screen.h"

namespace {

using bench::cpu_ns;
using bench::monotonic_ns;

void figure(const char* name, double value, const char* unit) {
    std::printf("figure %s %.6g %s\n", name, value, unit);
    std::fflush(stdout);
}

// A figure that explains the others.
void detail(const char* name, double value, const char* unit) {
    std::printf("detail %s %.6g %s\n", name, value, unit);
    std::fflush(stdout);
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

double mean(const std::vector<double>& values) {
    double sum = 0.0;
    for (const double value : values) {
        sum += value;
    }
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

// The value below which the given share of the values lie (nearest rank).
double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
    return values[std::min(values.size(), std::max<std::size_t>(rank, 1)) - 1];
}

void open_game_screen() {
    platform::open_screen(640, 480, 16, 1, true, 0);
    // Let the window settle: its first exposure is answered in full.
    for (int i = 0; i < 20; ++i) {
        platform::wait_uninterruptible(10);
    }
    platform::detail::present_now();
}

struct PresentSamples {
    std::vector<double> microseconds;
    double rows = 0.0;        // mean per present
    double rectangles = 0.0;  // mean per present
    int whole_windows = 0;
};

void add(PresentSamples& samples, const platform::detail::PresentReport& report) {
    samples.microseconds.push_back(static_cast<double>(report.nanoseconds) / 1000.0);
    samples.rows += report.rows;
    samples.rectangles += report.rectangles;
    samples.whole_windows += report.whole_window ? 1 : 0;
}

void describe(const char* what, PresentSamples& samples) {
    const double count = static_cast<double>(samples.microseconds.size());
    std::printf("%s: %zu presents, median %.1f us, mean %.1f us, %.1f rows and %.2f rectangles sent each"
                ", %d of the whole window\n",
                what, samples.microseconds.size(), median(samples.microseconds), mean(samples.microseconds),
                samples.rows / count, samples.rectangles / count, samples.whole_windows);
}

int measure_present(int count) {
    open_game_screen();

    PresentSamples full;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t colour = i % 2 == 0 ? 0xFF2040C0u : 0xFFC04020u;
        platform::draw_line_or_box(0, 0, 639, 479, colour, 2, 0xFFFF);
        add(full, platform::detail::present_now());
    }

    // One frame's drawing of a run, without the frame's wait (whose present
    // would take the rows first).
    platform::clear_screen();
    bench::RunField field;
    bench::start_run(field, 81);
    platform::detail::present_now();
    PresentSamples frame;
    for (int i = 0; i < count; ++i) {
        if (++field.frames_since_restore == bench::frames_between_restores) {
            field.frames_since_restore = 0;
            field.chasers = field.chasers_at_start;
            field.player = field.player_at_start;
        }
        move_marker(field.player, field.screen);
        move_chasers(field.player, field.chasers, field.run);
        draw_chasers(field.chasers, field.run);
        draw_marker(field.player);
        add(frame, platform::detail::present_now());
    }

    PresentSamples none;
    for (int i = 0; i < count; ++i) {
        add(none, platform::detail::present_now());
    }

    describe("whole screen changed", full);
    describe("one frame of a run (81 chasers)", frame);
    describe("nothing changed", none);
    const double none_sent = none.rows + none.rectangles;
    std::printf("nothing changed: %s\n", none_sent == 0.0 ? "nothing was sent" : "SOMETHING WAS SENT");
    figure("present_full_us", median(full.microseconds), "us");
    figure("present_run_us", median(frame.microseconds), "us");
    figure("present_none_us", median(none.microseconds), "us");
    detail("present_full_rows", full.rows / static_cast<double>(count), "rows");
    detail("present_run_rows", frame.rows / static_cast<double>(count), "rows");
    detail("present_run_rectangles", frame.rectangles / static_cast<double>(count), "rectangles");
    detail("present_none_sent", none_sent, "rows+rectangles");
    return 0;
}

int measure_period(int frames) {
    open_game_screen();
    bench::RunField field;
    bench::start_run(field, 81);
    for (int i = 0; i < 25; ++i) {
        bench::play_kept_frame(field);
    }
    std::vector<double> periods_ms;
    periods_ms.reserve(static_cast<std::size_t>(frames));
    int without_reading = 0;
    const platform::detail::PresentTotals before = platform::detail::present_totals();
    std::int64_t previous = monotonic_ns();
    const std::int64_t started = previous;
    for (int i = 0; i < frames; ++i) {
        without_reading += bench::play_kept_frame(field) ? 0 : 1;
        const std::int64_t now = monotonic_ns();
        periods_ms.push_back(static_cast<double>(now - previous) / 1e6);
        previous = now;
    }
    const platform::detail::PresentTotals after = platform::detail::present_totals();
    const double seconds = static_cast<double>(previous - started) / 1e9;
    const auto presents = static_cast<double>(after.presents - before.presents);
    std::printf("frame period over %d frames: mean %.4f ms, median %.4f ms, p99 %.4f ms, max %.4f ms;"
                " %.1f presents a second, %.1f rows each; %d frames without a mouse reading\n",
                frames, mean(periods_ms), median(periods_ms), percentile(periods_ms, 0.99),
                *std::max_element(periods_ms.begin(), periods_ms.end()), presents / seconds,
                presents > 0 ? static_cast<double>(after.rows - before.rows) / presents : 0.0,
                without_reading);
    detail("run_presents_per_s", presents / seconds, "presents/s");
    detail("run_rows_per_present",
           presents > 0 ? static_cast<double>(after.rows - before.rows) / presents : 0.0, "rows");
    detail("run_frames_without_reading", without_reading, "frames");
    figure("period_mean_ms", mean(periods_ms), "ms");
    figure("period_p99_ms", percentile(periods_ms, 0.99), "ms");
    return 0;
}

int measure_cpu_run(double seconds) {
    open_game_screen();
    bench::RunField field;
    bench::start_run(field, 81);
    for (int i = 0; i < 25; ++i) {
        bench::play_kept_frame(field);
    }
    const std::int64_t wall_start = monotonic_ns();
    const std::int64_t cpu_start = cpu_ns();
    const auto wall_end = wall_start + static_cast<std::int64_t>(seconds * 1e9);
    int frames = 0;
    while (monotonic_ns() < wall_end) {
        bench::play_kept_frame(field);
        ++frames;
    }
    const double wall = static_cast<double>(monotonic_ns() - wall_start);
    const double cpu = static_cast<double>(cpu_ns() - cpu_start);
    std::printf("run: %d frames in %.2f s, CPU %.3f s\n", frames, wall / 1e9, cpu / 1e9);
    figure("cpu_run_pct", 100.0 * cpu / wall, "%");
    return 0;
}

// The title screen never returns while nobody touches the mouse or the keys:
// a second thread takes the measurement and ends the program.
int measure_cpu_title(double seconds) {
    std::thread measurer([seconds] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const std::int64_t wall_start = monotonic_ns();
        const std::int64_t cpu_start = cpu_ns();
        std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9)));
        const double wall = static_cast<double>(monotonic_ns() - wall_start);
        const double cpu = static_cast<double>(cpu_ns() - cpu_start);
        std::printf("title page: CPU %.3f s in %.2f s\n", cpu / 1e9, wall / 1e9);
        figure("cpu_title_pct", 100.0 * cpu / wall, "%");
        std::_Exit(0);
    });
    ScreenInfo screen{};
    Player player{};
    RecordTable records{};
    RunState run{};
    GameSettings settings{};
    platform::seed_random(1.0);
    start_up(screen, records, settings, run);
    for (;;) {
        title_screen(player, screen, records, settings);
        // Left only with Esc or a button: back to the page, as the game
        // would after a run.
        std::printf("the title page was left (buttons %" PRId32 "); shown again\n", player.buttons);
    }
}

int usage() {
    std::fprintf(stderr, "usage: loopchase_window_bench present [COUNT] | period [FRAMES] | "
                         "cpu-run [SECONDS] | cpu-title [SECONDS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    const std::string command = argv[1];
    const char* amount = argc > 2 ? argv[2] : nullptr;
    const auto number = [amount](double otherwise) { return amount != nullptr ? std::atof(amount) : otherwise; };
    if (command == "present") {
        return measure_present(std::max(1, static_cast<int>(number(400))));
    }
    if (command == "period") {
        return measure_period(std::max(2, static_cast<int>(number(2500))));
    }
    if (command == "cpu-run") {
        return measure_cpu_run(std::max(0.5, number(10.0)));
    }
    if (command == "cpu-title") {
        return measure_cpu_title(std::max(0.5, number(10.0)));
    }
    return usage();
}
