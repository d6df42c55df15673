// Lists inputs whose exact atan2, sin or cos lies so close to the midpoint
// between two doubles that the game's fast evaluation cannot round them and
// hands them to the slow path: candidates for the table of hard cases
// (tests/exact/make_hard_cases.py measures how close each one is with the
// outside reference and keeps the closest).
//
//   find_hard_cases > candidates.txt
//
// Searched: every float32 in [2^-27, 4) for sin and cos (the headings and
// angles of a run), every float32 near the multiples of pi/2 up to 2^20,
// random doubles, and aims of float32 gaps for atan2.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>

#include "exact/exact_math.h"
#include "exact/slow_paths.h"

namespace {

void try_sin_cos(double x) {
    const long before = exact::detail::slow_path_count();
    const exact::SinCos v = exact::sin_cos(x);
    if (exact::detail::slow_path_count() != before) {
        std::printf("sin %a %a\ncos %a %a\n", x, v.sin, x, v.cos);
    }
}

void try_atan2(double y, double x) {
    const long before = exact::detail::slow_path_count();
    const double v = exact::atan2(y, x);
    if (exact::detail::slow_path_count() != before) {
        std::printf("atan2 %a %a %a\n", y, x, v);
    }
}

}  // namespace

int main() {
    for (float f = 0x1p-27f; f < 4.0f; f = std::nextafter(f, 8.0f)) {
        try_sin_cos(f);
    }
    for (int k = 1; k < (1 << 20); k = k < 4096 ? k + 1 : k * 2 + 1) {
        const float near = static_cast<float>(k * 1.5707963267948966);
        float f = near;
        for (int i = 0; i < 64; ++i) {
            f = std::nextafter(f, 0.0f);
        }
        for (int i = 0; i < 128; ++i, f = std::nextafter(f, 3e38f)) {
            try_sin_cos(f);
        }
    }
    std::mt19937_64 g(20261225);
    for (int i = 0; i < 20000000; ++i) {
        const std::uint64_t bits = g();
        // Beyond 2^20 and for quotients below 2^-500 every input takes the
        // slow path: those are left to the table's own list.
        const double x = std::bit_cast<double>(bits);
        if (x == x && x < 0x1p20 && x > -0x1p20) {
            try_sin_cos(x);
        }
        const double y = std::bit_cast<double>(g());
        const double size = x < 0.0 ? -x : x;
        const double ratio = y / x;
        if (size > 0x1p-800 && size < 0x1p800 && ratio > -0x1p60 && ratio < 0x1p60 &&
            (ratio > 0x1p-60 || ratio < -0x1p-60)) {
            try_atan2(y, x);
        }
    }
    std::uniform_real_distribution<double> place(-500.0, 500.0);
    for (int i = 0; i < 30000000; ++i) {
        try_atan2(static_cast<float>(place(g)), static_cast<float>(place(g)));
    }
    return 0;
}
