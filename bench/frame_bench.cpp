// Nanoseconds per frame of a run on the headless platform (every step of the
// frame, drawing included), at 1, 81 and 300 active chasers, and the floor:
// per active chaser one atan2, one cos and one sin on doubles, two draws of
// the generator and two pixel writes.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/run_field.h"
#include "platform/internal/headless.h"
#include "platform/platform.h"

namespace {

void BM_Frame(benchmark::State& state) {
    platform::headless::reset(1.0);
    platform::open_screen(640, 480, 16, 1, true, 0);
    bench::RunField field;
    bench::start_run(field, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench::play_kept_frame(field));
    }
    state.SetLabel("chasers " + std::to_string(state.range(0)));
}
BENCHMARK(BM_Frame)->Arg(1)->Arg(81)->Arg(300);

void BM_Floor(benchmark::State& state) {
    platform::headless::reset(1.0);
    platform::open_screen(640, 480, 16, 1, true, 0);
    platform::seed_random(1.0);
    const int chasers = static_cast<int>(state.range(0));
    double angle = 0.25;
    for (auto _ : state) {
        for (int i = 0; i < chasers; ++i) {
            const double rx = platform::random_number(1.0f);
            const double ry = platform::random_number(1.0f);
            const double heading = std::atan2(ry - 0.5 + angle, rx - 0.5);
            const double c = std::cos(heading);
            const double s = std::sin(heading);
            platform::set_pixel(static_cast<float>(100.0 + 50.0 * c), static_cast<float>(100.0 + 50.0 * s),
                                0xFF000000u);
            platform::set_pixel(static_cast<float>(200.0 + 50.0 * s), static_cast<float>(200.0 + 50.0 * c),
                                0xFFCD96CDu);
            angle = s * 1e-3;
        }
        benchmark::DoNotOptimize(angle);
    }
    state.SetLabel("chasers " + std::to_string(chasers));
}
BENCHMARK(BM_Floor)->Arg(1)->Arg(81)->Arg(300);

}  // namespace
