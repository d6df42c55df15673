// Nanoseconds per call of the game's own atan2 and sin_cos (atan2_ns,
// sincos_ns) beside the C library's atan2 and its sin and cos of the same
// argument (libc_atan2_ns, libc_sincos_ns), over aims and headings shaped
// like a run's: the gap from a chaser to the marker, float32 on each axis,
// and the float32 heading of such an aim. The slow path's share of the calls
// is reported beside them (slow_per_million).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>

#include "exact/exact_math.h"
#include "exact/slow_paths.h"

namespace {

constexpr std::size_t count = 4096;

struct Inputs {
    std::array<double, count> y{};
    std::array<double, count> x{};
    std::array<double, count> heading{};
};

// Marker and chaser anywhere within 250 pixels of the centre, in float32.
const Inputs& inputs() {
    static const Inputs made = [] {
        Inputs in;
        std::mt19937_64 generator(20261225);
        std::uniform_real_distribution<double> place(-250.0, 250.0);
        for (std::size_t i = 0; i < count; ++i) {
            const float gap_x = static_cast<float>(static_cast<float>(320.0 + place(generator)) -
                                                   static_cast<float>(320.0 + place(generator)));
            const float gap_y = static_cast<float>(static_cast<float>(240.0 + place(generator)) -
                                                   static_cast<float>(240.0 + place(generator)));
            in.x[i] = gap_x;
            in.y[i] = gap_y;
            in.heading[i] = static_cast<float>(std::atan2(in.y[i], in.x[i]));
        }
        return in;
    }();
    return made;
}

void report_slow_share(benchmark::State& state, long slow_before) {
    const double calls = static_cast<double>(state.iterations()) * count;
    state.counters["slow_per_million"] =
        1e6 * static_cast<double>(exact::detail::slow_path_count() - slow_before) / calls;
}

void BM_ExactAtan2(benchmark::State& state) {
    const Inputs& in = inputs();
    const long slow_before = exact::detail::slow_path_count();
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) {
            benchmark::DoNotOptimize(exact::atan2(in.y[i], in.x[i]));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    report_slow_share(state, slow_before);
}
BENCHMARK(BM_ExactAtan2);

void BM_LibcAtan2(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) {
            benchmark::DoNotOptimize(std::atan2(in.y[i], in.x[i]));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_LibcAtan2);

void BM_ExactSinCos(benchmark::State& state) {
    const Inputs& in = inputs();
    const long slow_before = exact::detail::slow_path_count();
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) {
            const exact::SinCos v = exact::sin_cos(in.heading[i]);
            benchmark::DoNotOptimize(v.sin);
            benchmark::DoNotOptimize(v.cos);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    report_slow_share(state, slow_before);
}
BENCHMARK(BM_ExactSinCos);

void BM_LibcSinCos(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) {
            benchmark::DoNotOptimize(std::sin(in.heading[i]));
            benchmark::DoNotOptimize(std::cos(in.heading[i]));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_LibcSinCos);

}  // namespace
