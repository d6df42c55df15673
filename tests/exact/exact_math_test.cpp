// The game's own atan2, sin and cos beside their outside reference
// (loopchase_exact_check, with mpmath's values): here the pieces that
// reference cannot single out. The slow path and the fast path are two
// independent evaluations and must agree wherever the fast one is sure; sin
// and cos are the halves of sin_cos; the fixed-point rounding keeps ties to
// even and the subnormals' precision.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "exact/exact_math.h"
#include "exact/slow_paths.h"
#include "exact/wide.h"

namespace {

using exact::detail::Wide;

std::uint64_t bits_of(double v) { return std::bit_cast<std::uint64_t>(v); }

// Aims and headings shaped like a run's, and doubles of other sizes.
std::vector<double> arguments() {
    std::mt19937_64 g(7);
    std::uniform_real_distribution<double> wide(-4.0, 4.0);
    std::vector<double> out;
    for (int i = 0; i < 4000; ++i) {
        out.push_back(static_cast<float>(wide(g)));
        out.push_back(wide(g) * std::ldexp(1.0, static_cast<int>(g() % 60) - 30));
    }
    return out;
}

TEST(ExactMath, SlowPathAgreesWithTheFastOne) {
    const std::vector<double> xs = arguments();
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        const double x = xs[i];
        if (std::fabs(x) >= 0x1p-27) {
            const exact::SinCos fast = exact::sin_cos(x);
            const exact::SinCos slow = exact::detail::slow_sin_cos(x);
            ASSERT_EQ(bits_of(fast.sin), bits_of(slow.sin)) << std::hexfloat << x;
            ASSERT_EQ(bits_of(fast.cos), bits_of(slow.cos)) << std::hexfloat << x;
        }
        const double y = xs[i + 1];
        if (x != 0.0 && y != 0.0) {
            ASSERT_EQ(bits_of(exact::atan2(y, x)), bits_of(exact::detail::slow_atan2(y, x)))
                << std::hexfloat << y << " " << x;
        }
    }
}

// Where the fast sine and cosine's reduction is closest to its limits:
// doubles at and near the multiples of pi/2 and of the table's step pi/512
// (the reduced argument small, the place on the turn at each quarter), and
// either side of the argument size from which the reduction first takes
// multiples of pi/2.
std::vector<double> reduction_edges() {
    std::mt19937_64 g(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double half_pi = 1.5707963267948966;
    const double step = half_pi / 256.0;
    std::vector<double> out;
    for (int k = -8; k <= 8; ++k) {
        for (int e = 12; e <= 60; e += 4) {
            out.push_back(k * half_pi + unit(g) * std::ldexp(1.0, -e));
            // k pi/2 near 2^20
            out.push_back(k * 205887.0 * half_pi + unit(g) * std::ldexp(1.0, -e));
        }
    }
    for (int i = 0; i < 2000; ++i) {
        // Closest to a multiple of pi/2 where the fast path still answers.
        const double k = static_cast<double>(static_cast<int>(g() % 11) - 5);
        out.push_back(k * half_pi + unit(g) * std::ldexp(1.0, -22 - static_cast<int>(g() % 6)));
        const double n = std::floor(unit(g) * 1400.0);
        out.push_back(n * step + unit(g) * std::ldexp(1.0, -static_cast<int>(g() % 48) - 10));
        out.push_back(unit(g) * 32.0);
    }
    return out;
}

TEST(ExactMath, SlowPathAgreesAtTheReductionsEdges) {
    for (const double x : reduction_edges()) {
        if (std::fabs(x) >= 0x1p-27) {
            const exact::SinCos fast = exact::sin_cos(x);
            const exact::SinCos slow = exact::detail::slow_sin_cos(x);
            ASSERT_EQ(bits_of(fast.sin), bits_of(slow.sin)) << std::hexfloat << x;
            ASSERT_EQ(bits_of(fast.cos), bits_of(slow.cos)) << std::hexfloat << x;
        }
    }
}

TEST(ExactMath, SinAndCosAreTheHalvesOfSinCos) {
    // Among them inputs for the slow path, the edges and NaN.
    std::vector<double> xs = arguments();
    xs.insert(xs.begin(), {0.0, -0.0, 1e300, std::nan(""), 0x1.fcb922p+1, -INFINITY, 5e-324, 2.0});
    for (const double x : xs) {
        const exact::SinCos both = exact::sin_cos(x);
        ASSERT_EQ(bits_of(exact::sin(x)), bits_of(both.sin)) << std::hexfloat << x;
        ASSERT_EQ(bits_of(exact::cos(x)), bits_of(both.cos)) << std::hexfloat << x;
    }
}

// 1 + m 2^-64 in a Wide of two words after the point.
Wide one_and(std::uint64_t m) {
    Wide a = exact::detail::wide_integer(2, 1);
    a.w[0] = static_cast<std::uint32_t>(m);
    a.w[1] = static_cast<std::uint32_t>(m >> 32);
    return a;
}

TEST(ExactMath, FixedPointRoundsToNearestEven) {
    struct Case {
        std::uint64_t fraction;  // of 2^-64
        std::uint32_t err;
        int exponent;
        bool sure;
        double expected;
    };
    const std::uint64_t half_ulp = std::uint64_t{1} << 11;  // 2^-53 in units of 2^-64
    const Case cases[] = {
        {half_ulp, 0, 0, true, 1.0},                          // a tie: to the even 1
        {3 * half_ulp, 0, 0, true, 1.0 + 0x1p-51},            // a tie: up to the even neighbour
        {half_ulp + 1, 0, 0, true, 1.0 + 0x1p-52},            // just past the tie
        {half_ulp - 1, 0, 0, true, 1.0},                      // just short of it
        {half_ulp, 1, 0, false, 0.0},                         // the interval holds the tie
        {half_ulp + 2, 1, 0, true, 1.0 + 0x1p-52},            // the interval just clears it
        {0, 0, -1075, true, 0.0},                             // exactly half the least subnormal
        {1, 0, -1075, true, 0x1p-1074},                       // a little more: the least subnormal
        {std::uint64_t{1} << 63, 0, -1074, true, 0x1p-1073},  // 1.5 of it: a tie, to the even 2
        {0, 0, -1021, true, 0x1p-1021},
    };
    for (const Case& c : cases) {
        double result = -1.0;
        const bool sure = exact::detail::rounds_to(one_and(c.fraction), c.err, c.exponent, false, result);
        EXPECT_EQ(sure, c.sure) << c.fraction << " " << c.exponent;
        if (c.sure) {
            EXPECT_EQ(bits_of(result), bits_of(c.expected)) << c.fraction << " " << c.exponent;
        }
    }
}

}  // namespace
