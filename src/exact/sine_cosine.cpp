// sin and cos: the argument is brought to r in [-pi/4, pi/4] with r = x - k pi/2
// (pi/2 in four parts, k times the first three exact), then r = j/256 + d
// with the sine and cosine of j/256 from a table (heads of 26 bits, so that
// no exact product needs more than a split of d) and short polynomials in d.
// The result is a pair of doubles known to a relative error below 2^-66,
// which rounds with certainty unless the exact value lies that close to the
// midpoint between two doubles. Those rare cases, and arguments beyond 2^20,
// go to the slow path.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "exact/dispatch.h"
#include "exact/double_double.h"
#include "exact/exact_math.h"
#include "exact/product_forms.h"
#include "exact/slow_paths.h"
#include "exact/tables.h"

namespace exact {
namespace {

using detail::Double2;
using detail::fast_two_sum;
using detail::magnitude;
using detail::two_sum;

// Below this |x|, sin x rounds to x and cos x to 1: x - sin x < x^3/6 is less
// than half the spacing of the doubles below x, and 1 - cos x < x^2/2 < 2^-55.
constexpr double tiny = 0x1p-27;
// Beyond this |x| the multiples of pi/2 no longer fit the exact parts c1, c2.
constexpr double fast_limit = 0x1p20;
// A reduced argument this close to 0 (with k != 0) has lost too many bits.
constexpr double smallest_reduced = 0x1p-28;
// The fast path's relative error is below 2^-68 (reduction below 2^-76, the
// polynomials and the assembly below 2^-69); four times that leaves room.
constexpr double relative_error = 0x1p-66;
// Beyond the table's last point (203 entries: pi/4 is 201.06 steps).
constexpr double last_table_place = 202.5;

struct Reduced {
    double hi;
    double lo;
    std::uint64_t k;  // modulo 4 is all that matters
};

// r = x - k pi/2, as hi + lo, for |x| < fast_limit; k = 0 leaves x as it is.
// Nothing here branches or converts, so that any x (NaN, infinite, huge)
// only gives a meaningless r.
[[gnu::always_inline]] inline Reduced reduce(double x) {
    constexpr double round_magic = 0x1.8p52;  // adding and taking it away rounds to an integer
    const double k_magic = x * tables::two_over_pi + round_magic;
    const double k = k_magic - round_magic;
    const double r1 = x - k * tables::half_pi_c1;  // exact: x is within a factor 2 of k c1
    const Double2 s = two_sum(r1, -(k * tables::half_pi_c2));
    const Double2 s2 = fast_two_sum(s.hi, -(k * tables::half_pi_c3));  // |r| >= 2^-28 > |k c3|
    const double lo = (s.lo + s2.lo) - k * tables::half_pi_c4;
    const Double2 r = fast_two_sum(s2.hi, lo);
    // k sits in the last bits of k_magic's significand, in two's complement.
    return {r.hi, r.lo, detail::bits_of(k_magic)};
}

struct Pairs {
    Double2 sin;
    Double2 cos;
};

// Products is one of the forms of exact/product_forms.h.
template <class Products>
[[gnu::always_inline]] inline Pairs sin_cos_near(double a, double lo) {
    // a is at most pi/4 and a little more, except for inputs the caller will
    // throw away: those are held to the table (NaN included).
    const double place = a * tables::sin_cos_step + 0.5;
    const double held = place < last_table_place ? place : last_table_place;
    const int j = static_cast<int>(held);
    const double d = a - static_cast<double>(j) * (1.0 / tables::sin_cos_step);  // exact, |d| <= 2^-9
    const double d2 = d * d;
    // cos(d + lo) - 1 and sin(d + lo) - d, each to well below 2^-70 of 1 and of d.
    const double q = d2 * (-0.5 + d2 * (1.0 / 24.0 - d2 * (1.0 / 720.0)));
    const double cos_less_one = q - d * lo;
    const double sin_less_d = d * d2 * (-1.0 / 6.0 + d2 * (1.0 / 120.0 - d2 * (1.0 / 5040.0))) + lo;

    // sin(j/256 + d) = S cos d + C sin d, cos(j/256 + d) = C cos d - S sin d,
    // with S = s_head + s_rest, C = c_head + c_rest: the heads have 26 bits, so
    // that Dekker's form needs only the halves of d. Either form gives each
    // head's product with d as a part added to the head exactly (fast_two_sum:
    // the table's head is 0 or larger than it) and an exact rest, within a
    // smaller bound in the fused form than in Dekker's: the error bound holds
    // for both.
    const tables::SinCosEntry& e = tables::sin_cos[static_cast<std::size_t>(j)];
    const double s = e.sin.hi + e.sin.lo;
    const double c = e.cos.hi + e.cos.lo;
    const typename Products::Multiplier by_d = Products::multiplier(d);
    const Double2 cos_d = by_d.times(e.cos.hi);
    const Double2 sin_d = by_d.times(e.sin.hi);
    // The tails: the small parts (below 2^-27 of the result) are summed while
    // the polynomials are still being worked out, and the polynomials' terms
    // (up to 2^-19) come last; every partial sum stays below the largest
    // bound, so no rounding weighs more than in any other order.
    const Double2 sin_head = fast_two_sum(e.sin.hi, cos_d.hi);
    const double sin_small = (sin_head.lo + cos_d.lo) + (e.sin.lo + e.cos.lo * d);
    const double sin_tail = sin_small + (s * cos_less_one + c * sin_less_d);
    const Double2 cos_head = fast_two_sum(e.cos.hi, -sin_d.hi);
    const double cos_small = (cos_head.lo - sin_d.lo) + (e.cos.lo - e.sin.lo * d);
    const double cos_tail = cos_small + (c * cos_less_one - s * sin_less_d);
    return {{sin_head.hi, sin_tail}, {cos_head.hi, cos_tail}};
}

inline Double2 scaled(const Double2& v, double sign) { return {sign * v.hi, sign * v.lo}; }

inline bool rounded(const Double2& v, double& result) {
    return detail::rounds_surely(v.hi, v.lo, relative_error * magnitude(v.hi), result);
}

// sin and cos of x when the fast evaluation rounds them with certainty: true,
// and the values in out. Straight-line code up to the answer: the signs of
// a run's headings are random, and a branch on them would be mispredicted.
template <class Products>
[[gnu::always_inline]] inline bool sin_cos_fast(double x, SinCos& out) {
    const double size = magnitude(x);
    const bool in_range = size >= tiny && size < fast_limit;  // false for NaN
    const Reduced r = reduce(x);
    const double r_sign = std::copysign(1.0, r.hi);
    const Pairs p = sin_cos_near<Products>(r_sign * r.hi, r_sign * r.lo);
    // sin and cos of x = r + k pi/2: k odd swaps them, and the signs follow k.
    const std::array<Double2, 2> of_r = {scaled(p.sin, r_sign), p.cos};
    const std::size_t swap = static_cast<std::size_t>(r.k & 1u);
    const double sin_sign = 1.0 - static_cast<double>(r.k & 2u);
    const double cos_sign = 1.0 - static_cast<double>((r.k + 1u) & 2u);
    const bool sin_sure = rounded(scaled(of_r[swap], sin_sign), out.sin);
    const bool cos_sure = rounded(scaled(of_r[1 - swap], cos_sign), out.cos);
    return in_range & (magnitude(r.hi) >= smallest_reduced) & sin_sure & cos_sure;
}

// The arguments the fast evaluation leaves.
SinCos sin_cos_rest(double x) {
    if (!(magnitude(x) >= tiny)) {
        if (detail::is_nan(x)) {
            return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
        }
        return {x, 1.0};
    }
    if (magnitude(x) == std::numeric_limits<double>::infinity()) {
        return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    }
    return detail::slow_sin_cos(x);
}

template <class Products>
[[gnu::always_inline]] inline SinCos sin_cos_with(double x) {
    SinCos out{};
    if (sin_cos_fast<Products>(x, out)) {
        return out;
    }
    return sin_cos_rest(x);
}

SinCos sin_cos_dekker(double x) { return sin_cos_with<detail::DekkerProducts>(x); }

#if EXACT_HAS_FUSED_FORM
EXACT_FUSED_TARGET SinCos sin_cos_fused(double x) { return sin_cos_with<detail::FusedProducts>(x); }
#endif

}  // namespace

SinCos sin_cos(double x) {
#if EXACT_HAS_FUSED_FORM
    if (detail::fused_products()) {
        return sin_cos_fused(x);
    }
#endif
    return sin_cos_dekker(x);
}

double sin(double x) { return sin_cos(x).sin; }
double cos(double x) { return sin_cos(x).cos; }

}  // namespace exact
