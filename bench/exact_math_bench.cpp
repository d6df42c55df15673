// Nanoseconds per call of the game's own atan2 and sin_cos (atan2_ns,
// sincos_ns) beside the C library's atan2 and its sin and cos of the same
// argument (libc_atan2_ns, libc_sincos_ns), over aims and headings shaped
// like a run's: the gap from a chaser to the marker, float32 on each axis,
// and the float32 heading of such an aim. Beside them the slow path's share
// of the calls (slow_per_million), counted once over 2^20 such inputs.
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

struct Aim {
    double y;
    double x;
};

// Marker and chaser anywhere within 250 pixels of the centre, in float32.
Aim aim(std::mt19937_64& generator) {
    std::uniform_real_distribution<double> place(-250.0, 250.0);
    const float gap_x = static_cast<float>(static_cast<float>(320.0 + place(generator)) -
                                           static_cast<float>(320.0 + place(generator)));
    const float gap_y = static_cast<float>(static_cast<float>(240.0 + place(generator)) -
                                           static_cast<float>(240.0 + place(generator)));
    return {gap_y, gap_x};
}

const Inputs& inputs() {
    static const Inputs made = [] {
        Inputs in;
        std::mt19937_64 generator(20261225);
        for (std::size_t i = 0; i < count; ++i) {
            const Aim a = aim(generator);
            in.x[i] = a.x;
            in.y[i] = a.y;
            in.heading[i] = static_cast<float>(std::atan2(in.y[i], in.x[i]));
        }
        return in;
    }();
    return made;
}

// Slow-path calls per million over 2^20 aims (atan2) or their headings
// (sin_cos).
double slow_per_million(bool headings) {
    std::mt19937_64 generator(1225);
    constexpr int samples = 1 << 20;
    long slow = 0;
    for (int i = 0; i < samples; ++i) {
        const Aim a = aim(generator);
        const long before = exact::detail::slow_path_count();
        const double angle = exact::atan2(a.y, a.x);
        const long between = exact::detail::slow_path_count();
        benchmark::DoNotOptimize(exact::sin_cos(static_cast<float>(angle)));
        slow += headings ? exact::detail::slow_path_count() - between : between - before;
    }
    return 1e6 * static_cast<double>(slow) / samples;
}

void report_slow_share(benchmark::State& state, bool headings) {
    state.counters["slow_per_million"] = slow_per_million(headings);
}

void BM_ExactAtan2(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) {
            benchmark::DoNotOptimize(exact::atan2(in.y[i], in.x[i]));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    report_slow_share(state, false);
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
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) {
            const exact::SinCos v = exact::sin_cos(in.heading[i]);
            benchmark::DoNotOptimize(v.sin);
            benchmark::DoNotOptimize(v.cos);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    report_slow_share(state, true);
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
