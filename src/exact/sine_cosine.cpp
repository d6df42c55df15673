// sin and cos: the argument is brought to r in [-pi/4, pi/4] with r = x - k pi/2
// (pi/2 in four parts), then r = j/256 + d with the sine and cosine of j/256
// from a table and short polynomials in d; the result is a pair of doubles
// known to a relative error below 2^-66, which rounds with certainty unless
// the exact value lies that close to the midpoint between two doubles. Those
// rare cases, and arguments beyond 2^20, go to the slow path.
#include <cstdint>
#include <limits>

#include "exact/double_double.h"
#include "exact/exact_math.h"
#include "exact/slow_paths.h"
#include "exact/tables.h"

namespace exact {
namespace {

using detail::Double2;
using detail::fast_two_sum;
using detail::magnitude;
using detail::two_product;
using detail::two_sum;

// Below this |x|, sin x rounds to x and cos x to 1: x - sin x < x^3/6 is less
// than half the spacing of the doubles below x, and 1 - cos x < x^2/2 < 2^-55.
constexpr double tiny = 0x1p-27;
// Beyond this |x| the multiples of pi/2 no longer fit the exact parts c1, c2.
constexpr double fast_limit = 0x1p20;
// A reduced argument this close to 0 (with k != 0) has lost too many bits.
constexpr double smallest_reduced = 0x1p-28;
// The fast path's relative error is below 2^-68 (reduction below 2^-75, the
// polynomials and the assembly below 2^-69); four times that leaves room.
constexpr double relative_error = 0x1p-66;

struct Reduced {
    double hi;
    double lo;
    std::int64_t k;
    bool exact_enough;
};

// r = x - k pi/2, as hi + lo, for |x| < fast_limit.
Reduced reduce(double x) {
    constexpr double round_magic = 0x1.8p52;  // adding and taking it away rounds to an integer
    const double k = (x * tables::two_over_pi + round_magic) - round_magic;
    if (k == 0.0) {
        return {x, 0.0, 0, true};
    }
    const double r1 = x - k * tables::half_pi_c1;  // exact: x is within a factor 2 of k c1
    const Double2 s = two_sum(r1, -(k * tables::half_pi_c2));
    const Double2 p3 = two_product(k, tables::half_pi_c3);
    const Double2 s2 = two_sum(s.hi, -p3.hi);
    const double lo = ((s.lo + s2.lo) - p3.lo) - k * tables::half_pi_c4;
    const Double2 r = fast_two_sum(s2.hi, lo);
    return {r.hi, r.lo, static_cast<std::int64_t>(k), magnitude(r.hi) >= smallest_reduced};
}

struct Pairs {
    Double2 sin;
    Double2 cos;
};

// sin and cos of a + lo for 0 <= a <= pi/4 (and a little more), |lo| tiny.
Pairs sin_cos_near(double a, double lo) {
    const int j = static_cast<int>(a * tables::sin_cos_step + 0.5);
    const double d = a - static_cast<double>(j) / tables::sin_cos_step;  // exact, |d| <= 2^-9
    const double d2 = d * d;
    // cos(d + lo) - 1 and sin(d + lo) - d, each to well below 2^-70 of 1 and of d.
    const double q = d2 * (-0.5 + d2 * (1.0 / 24.0 - d2 * (1.0 / 720.0)));
    const double cos_less_one = q - d * lo;
    const double sin_less_d = d * d2 * (-1.0 / 6.0 + d2 * (1.0 / 120.0 - d2 * (1.0 / 5040.0))) + lo;

    const tables::SinCosEntry& e = tables::sin_cos[static_cast<std::size_t>(j)];
    // sin(j/256 + d) = S cos d + C sin d, cos(j/256 + d) = C cos d - S sin d.
    const Double2 cd = two_product(e.cos.hi, d);
    const Double2 sin_head = fast_two_sum(e.sin.hi, cd.hi);
    const double sin_tail = sin_head.lo + (cd.lo + (e.sin.lo + (e.sin.hi * cos_less_one +
                                                               (e.cos.hi * sin_less_d + e.cos.lo * d))));
    const Double2 sd = two_product(e.sin.hi, d);
    const Double2 cos_head = fast_two_sum(e.cos.hi, -sd.hi);
    const double cos_tail = cos_head.lo - (sd.lo - (e.cos.lo + (e.cos.hi * cos_less_one -
                                                                (e.sin.hi * sin_less_d + e.sin.lo * d))));
    return {{sin_head.hi, sin_tail}, {cos_head.hi, cos_tail}};
}

Double2 negated(const Double2& v) { return {-v.hi, -v.lo}; }

// sin and cos of x from those of r = x - k pi/2.
Pairs by_quadrant(const Pairs& r, std::int64_t k) {
    switch (k & 3) {
        case 0: return r;
        case 1: return {r.cos, negated(r.sin)};
        case 2: return {negated(r.sin), negated(r.cos)};
        default: return {negated(r.cos), r.sin};
    }
}

bool rounded(const Double2& v, double& result) {
    return detail::rounds_surely(v.hi, v.lo, relative_error * magnitude(v.hi), result);
}

}  // namespace

SinCos sin_cos(double x) {
    const double size = magnitude(x);
    if (!(size >= tiny)) {
        if (detail::is_nan(x)) {
            return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
        }
        return {x, 1.0};
    }
    if (!(size < fast_limit)) {
        if (size == std::numeric_limits<double>::infinity()) {
            return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
        }
        return detail::slow_sin_cos(x);
    }
    const Reduced r = reduce(x);
    if (!r.exact_enough) {
        return detail::slow_sin_cos(x);
    }
    const bool negative = r.hi < 0.0;
    Pairs p = sin_cos_near(negative ? -r.hi : r.hi, negative ? -r.lo : r.lo);
    if (negative) {
        p.sin = negated(p.sin);
    }
    p = by_quadrant(p, r.k);
    SinCos out{};
    if (!rounded(p.sin, out.sin) || !rounded(p.cos, out.cos)) {
        return detail::slow_sin_cos(x);
    }
    return out;
}

double sin(double x) { return sin_cos(x).sin; }
double cos(double x) { return sin_cos(x).cos; }

}  // namespace exact
