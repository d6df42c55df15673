// The window back end measured on a real display (run it under Xvfb with a
// 640 x 480 screen, where the game's full screen is the whole display):
//
//   loopchase_window_bench present [COUNT]
//       one present in microseconds, median and mean of COUNT (default 400):
//       the whole screen changed (present_full_us); the rows one frame of a
//       run changes, 81 chasers moved, erased and drawn, and the marker
//       (present_run_us); the rows three such frames change at 300 chasers,
//       about what one present carries at the cap (present_run300_us);
//       nothing changed (present_none_us). Each is the game's call, which
//       returns once the display has taken the picture. Beside
//       them, in the same run, one X round trip: a one-row XShmPutImage into
//       the game's window and an XSync (x_roundtrip_us)
//   loopchase_window_bench period [FRAMES] [CHASERS]
//       the frame period of a run in real time (default 2500 frames): the
//       game's own frame (play_frame) on the window platform, CHASERS active
//       chasers (default 81), the marker still; mean and 99th percentile in
//       milliseconds (period_mean_ms and period_p99_ms, or with _300 at 300)
//   loopchase_window_bench cpu-run [SECONDS] [CHASERS]
//       the process's CPU time (user + system) over wall time during such a
//       run (default 10 s, 81 chasers: cpu_run_pct; 300: cpu_run300_pct)
//   loopchase_window_bench show-run [SECONDS]
//       such a run at 81 chasers with the cursor marker drawn where the
//       pointer is, for SECONDS (default 20), for bench/input_latency.cpp
//       to move the pointer and watch the marker; prints "showing" once the
//       run has begun
//
// The CPU share of the game while it waits (title page, results screen,
// release wait) is measured by bench/idle_bench.cpp.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/clocks.h"
#include "bench/report.h"
#include "bench/run_field.h"
#include "bench/x_roundtrip.h"
#include "model/game_records.h"
#include "platform/platform.h"
#include "platform/internal/window_internal.h"
#include "play/chaser_motion.h"
#include "play/marker_motion.h"
#include "play/play_field.h"
#include "play/run_loop.h"

namespace {

using bench::cpu_ns;
using bench::detail;
using bench::figure;
using bench::mean;
using bench::median;
using bench::monotonic_ns;
using bench::percentile;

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

// A run's own drawing, frame by frame, without the frame's wait (whose
// present would take the rows first).
void draw_run_frame(bench::RunField& field) {
    if (++field.frames_since_restore == bench::frames_between_restores) {
        field.frames_since_restore = 0;
        field.chasers = field.chasers_at_start;
        field.player = field.player_at_start;
    }
    move_marker(field.player, field.screen);
    move_chasers(field.player, field.chasers, field.run);
    draw_chasers(field.chasers, field.run);
    draw_marker(field.player);
}

// Presents, each after `frames` frames of a run with `chasers` chasers.
PresentSamples present_run(int chasers, int frames, int count) {
    platform::clear_screen();
    bench::RunField field;
    bench::start_run(field, chasers);
    platform::detail::present_now();
    PresentSamples samples;
    for (int i = 0; i < count; ++i) {
        for (int frame = 0; frame < frames; ++frame) {
            draw_run_frame(field);
        }
        add(samples, platform::detail::present_now());
    }
    return samples;
}

int measure_present(int count) {
    open_game_screen();

    PresentSamples full;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t colour = i % 2 == 0 ? 0xFF2040C0u : 0xFFC04020u;
        platform::draw_line_or_box(0, 0, 639, 479, colour, 2, 0xFFFF);
        add(full, platform::detail::present_now());
    }
    PresentSamples frame = present_run(81, 1, count);
    PresentSamples frames300 = present_run(300, 3, count);
    PresentSamples none;
    for (int i = 0; i < count; ++i) {
        add(none, platform::detail::present_now());
    }
    const std::vector<double> round_trips = bench::x_roundtrip_microseconds(count);

    describe("whole screen changed", full);
    describe("one frame of a run (81 chasers)", frame);
    describe("three frames of a run (300 chasers)", frames300);
    describe("nothing changed", none);
    std::printf("one-row XShmPutImage + XSync: %zu round trips, median %.1f us, mean %.1f us\n",
                round_trips.size(), median(round_trips), mean(round_trips));
    const double none_sent = none.rows + none.rectangles;
    std::printf("nothing changed: %s\n", none_sent == 0.0 ? "nothing was sent" : "SOMETHING WAS SENT");
    figure("present_full_us", median(full.microseconds), "us");
    figure("present_run_us", median(frame.microseconds), "us");
    figure("present_run300_us", median(frames300.microseconds), "us");
    figure("present_none_us", median(none.microseconds), "us");
    if (!round_trips.empty()) {
        figure("x_roundtrip_us", median(round_trips), "us");
    }
    detail("present_full_rows", full.rows / static_cast<double>(count), "rows");
    detail("present_run_rows", frame.rows / static_cast<double>(count), "rows");
    detail("present_run_rectangles", frame.rectangles / static_cast<double>(count), "rectangles");
    detail("present_run300_rows", frames300.rows / static_cast<double>(count), "rows");
    detail("present_run300_rectangles", frames300.rectangles / static_cast<double>(count), "rectangles");
    detail("present_none_sent", none_sent, "rows+rectangles");
    return 0;
}

int measure_period(int frames, int chasers) {
    open_game_screen();
    bench::RunField field;
    bench::start_run(field, chasers);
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
    std::printf("frame period over %d frames, %d chasers: mean %.4f ms, median %.4f ms, p99 %.4f ms, max %.4f ms;"
                " %.1f presents a second, %.1f rows each; %d frames without a mouse reading\n",
                frames, chasers, mean(periods_ms), median(periods_ms), percentile(periods_ms, 0.99),
                *std::max_element(periods_ms.begin(), periods_ms.end()), presents / seconds,
                presents > 0 ? static_cast<double>(after.rows - before.rows) / presents : 0.0,
                without_reading);
    const std::string suffix = chasers == 81 ? "" : "_" + std::to_string(chasers);
    const auto name = [&suffix](const char* stem) { return std::string(stem) + suffix; };
    detail(name("run_presents_per_s").c_str(), presents / seconds, "presents/s");
    detail(name("run_rows_per_present").c_str(),
           presents > 0 ? static_cast<double>(after.rows - before.rows) / presents : 0.0, "rows");
    detail(name("run_frames_without_reading").c_str(), without_reading, "frames");
    figure(name("period_mean_ms").c_str(), mean(periods_ms), "ms");
    figure(name("period_p99_ms").c_str(), percentile(periods_ms, 0.99), "ms");
    return 0;
}

int measure_cpu_run(double seconds, int chasers) {
    open_game_screen();
    bench::RunField field;
    bench::start_run(field, chasers);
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
    std::printf("run: %d frames, %d chasers, in %.2f s, CPU %.3f s\n", frames, chasers, wall / 1e9, cpu / 1e9);
    figure(chasers == 81 ? "cpu_run_pct" : ("cpu_run" + std::to_string(chasers) + "_pct").c_str(),
           100.0 * cpu / wall, "%");
    return 0;
}

// The kept run with the cursor marker on; the pointer's position outlives
// the restores, so that every erase of the marker meets its drawing.
int show_run(double seconds) {
    open_game_screen();
    bench::RunField field;
    field.settings.cursor_on = flag_true;
    bench::start_run(field, 81);
    std::printf("showing\n");
    std::fflush(stdout);
    const std::int64_t wall_end = monotonic_ns() + static_cast<std::int64_t>(seconds * 1e9);
    while (monotonic_ns() < wall_end) {
        if (++field.frames_since_restore == bench::frames_between_restores) {
            field.frames_since_restore = 0;
            const std::int32_t x = field.player.mouse_x;
            const std::int32_t y = field.player.mouse_y;
            field.player = field.player_at_start;
            field.player.mouse_x = x;
            field.player.mouse_y = y;
            field.chasers = field.chasers_at_start;
            field.run = field.run_at_start;
        }
        play_frame(field.player, field.records, field.chasers, field.run, field.screen, field.settings);
    }
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: loopchase_window_bench present [COUNT] | period [FRAMES] [CHASERS] | "
                         "cpu-run [SECONDS] [CHASERS] | show-run [SECONDS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    const std::string command = argv[1];
    const auto number = [argc, argv](int index, double otherwise) {
        return argc > index ? std::atof(argv[index]) : otherwise;
    };
    const int chasers = std::clamp(static_cast<int>(number(3, 81)), 1, 300);
    if (command == "present") {
        return measure_present(std::max(1, static_cast<int>(number(2, 400))));
    }
    if (command == "period") {
        return measure_period(std::max(2, static_cast<int>(number(2, 2500))), chasers);
    }
    if (command == "cpu-run") {
        return measure_cpu_run(std::max(0.5, number(2, 10.0)), chasers);
    }
    if (command == "show-run") {
        return show_run(std::max(0.5, number(2, 20.0)));
    }
    return usage();
}
