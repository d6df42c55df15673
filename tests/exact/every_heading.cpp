// Every float32 heading, sin and cos: each float32 in [-pi, pi] (the float32
// of pi included), 2.16 x 10^9 values, through the game's own sin_cos and
// through the C library's sin and cos. Prints every input where the two
// differ ("sin X OURS THEIRS"), for tests/exact/every_heading_verdict.py to
// settle with mpmath; and checks every 4096th input against the slow path,
// an evaluation of its own, printing any difference as "slow X".
//
//   every_heading [THREADS] > differences.txt
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "exact/exact_math.h"
#include "exact/slow_paths.h"

namespace {

std::mutex output;

struct Counts {
    std::uint64_t values = 0;
    std::uint64_t differing = 0;
    std::uint64_t slow_checked = 0;
    std::uint64_t slow_differing = 0;
};

void report(const char* what, double x, double ours, double theirs) {
    const std::lock_guard<std::mutex> lock(output);
    std::printf("%s %a %a %a\n", what, x, ours, theirs);
}

// The float32 values with bit patterns first .. last (as magnitudes), both signs.
Counts sweep(std::uint32_t first, std::uint32_t last) {
    Counts c;
    for (std::uint32_t bits = first;; ++bits) {
        for (const float f : {std::bit_cast<float>(bits), -std::bit_cast<float>(bits)}) {
            const double x = f;
            const exact::SinCos ours = exact::sin_cos(x);
            const double their_sin = std::sin(x);
            const double their_cos = std::cos(x);
            ++c.values;
            if (std::bit_cast<std::uint64_t>(ours.sin) != std::bit_cast<std::uint64_t>(their_sin)) {
                report("sin", x, ours.sin, their_sin);
                ++c.differing;
            }
            if (std::bit_cast<std::uint64_t>(ours.cos) != std::bit_cast<std::uint64_t>(their_cos)) {
                report("cos", x, ours.cos, their_cos);
                ++c.differing;
            }
            if ((bits & 4095u) == 0 && std::fabs(x) >= 0x1p-27) {
                const exact::SinCos slow = exact::detail::slow_sin_cos(x);
                ++c.slow_checked;
                if (std::bit_cast<std::uint64_t>(slow.sin) != std::bit_cast<std::uint64_t>(ours.sin) ||
                    std::bit_cast<std::uint64_t>(slow.cos) != std::bit_cast<std::uint64_t>(ours.cos)) {
                    report("slow", x, slow.sin, ours.sin);
                    ++c.slow_differing;
                }
            }
        }
        if (bits == last) {
            break;
        }
    }
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned threads = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 4u;
    const std::uint32_t top = std::bit_cast<std::uint32_t>(3.14159274f);  // float32 nearest to pi
    std::vector<Counts> counts(threads);
    std::vector<std::thread> workers;
    const std::uint32_t share = top / threads + 1;
    for (unsigned t = 0; t < threads; ++t) {
        const std::uint32_t first = t * share;
        const std::uint32_t last = t + 1 == threads ? top : (t + 1) * share - 1;
        workers.emplace_back([&counts, t, first, last] { counts[t] = sweep(first, last); });
    }
    Counts total;
    for (unsigned t = 0; t < threads; ++t) {
        workers[t].join();
        total.values += counts[t].values;
        total.differing += counts[t].differing;
        total.slow_checked += counts[t].slow_checked;
        total.slow_differing += counts[t].slow_differing;
    }
    std::fprintf(stderr,
                 "%llu headings (0 counted twice, as +0 and -0): %llu results differ from the C library's; "
                 "%llu checked against the slow path, %llu differing\n",
                 static_cast<unsigned long long>(total.values), static_cast<unsigned long long>(total.differing),
                 static_cast<unsigned long long>(total.slow_checked),
                 static_cast<unsigned long long>(total.slow_differing));
    return total.slow_differing == 0 ? 0 : 1;
}
