// Nanoseconds per frame of a run on the headless platform (every step of the
// frame, drawing included: BM_Frame, frame_ns_1, frame_ns_81, frame_ns_300),
// at 1, 81 and 300 active chasers, and the floor beside it (BM_Floor,
// floor_ns_300, bench/frame_floor.h): tight code of its own, sharing nothing
// with the game or its platform, that does per chaser what no frame can
// skip, each chaser independent of the others. Run them interleaved
// (--benchmark_enable_random_interleaving) so that both see the same
// machine.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/frame_floor.h"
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
    const int chasers = static_cast<int>(state.range(0));
    bench::Floor floor;
    for (auto _ : state) {
        bench::floor_frame(floor, chasers);
        benchmark::DoNotOptimize(floor.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel("chasers " + std::to_string(chasers));
}
BENCHMARK(BM_Floor)->Arg(1)->Arg(81)->Arg(300);

// The C library's atan2 and sincos alone, on arguments that differ from
// call to call as a frame's do (atan2_ns, sincos_ns): what a frame's trig
// costs at the least, beside which functions of the game's own would be
// weighed.
void BM_Atan2(benchmark::State& state) {
    bench::PlainTwister twister(7);
    for (auto _ : state) {
        const double y = twister.next() / 4294967296.0 - 0.5;
        const double x = twister.next() / 4294967296.0 - 0.5;
        benchmark::DoNotOptimize(std::atan2(y, x));
    }
}
BENCHMARK(BM_Atan2);

void BM_SinCos(benchmark::State& state) {
    bench::PlainTwister twister(7);
    for (auto _ : state) {
        const double angle = (twister.next() / 4294967296.0 - 0.5) * 6.283185307179586;
        benchmark::DoNotOptimize(std::cos(angle));
        benchmark::DoNotOptimize(std::sin(angle));
    }
}
BENCHMARK(BM_SinCos);

}  // namespace
