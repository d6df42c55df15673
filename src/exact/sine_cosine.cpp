// sin and cos: the argument is brought to x = n pi/512 + r with |r| <= pi/1024
// in one step (pi/512 in three parts, n times the first two exact), r as a
// pair s + lo; sin and cos of t = n pi/512 come from a table of a quarter
// turn (heads of 26 bits, so that no exact product needs more than a split
// of s), the quarter of n turning them by swaps and signs, and
//   sin x = sin t cos r + cos t sin r,   cos x = cos t cos r - sin t sin r
// with short polynomials in r. The result is a pair of doubles known to a
// relative error below 2^-66, which rounds with certainty unless the exact
// value lies that close to the midpoint between two doubles. Those rare
// cases, and arguments beyond 2^20, go to the slow path. Arguments from 8 on
// are first brought to within pi/4 by multiples of pi/2 (pi/2 in four parts),
// and then as above.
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

using detail::bits_of;
using detail::Double2;
using detail::fast_two_sum;
using detail::from_bits;
using detail::magnitude;
using detail::two_sum;

// Below this |x|, sin x rounds to x and cos x to 1: x - sin x < x^3/6 is less
// than half the spacing of the doubles below x, and 1 - cos x < x^2/2 < 2^-55.
constexpr double tiny = 0x1p-27;
// Below this |x|, n < 8 * 512/pi < 1305 < 2^11: n s1 and n s2 are exact.
constexpr double near_limit = 8.0;
// Beyond this |x| the multiples of pi/2 no longer fit the exact parts c1, c2.
constexpr double fast_limit = 0x1p20;
// A reduced argument this close to 0 (with n != 0) has lost too many bits.
constexpr double smallest_reduced = 0x1p-28;
// The fast path's relative error, with room: the bound above rounded().
constexpr double relative_error = 0x1p-66;
// round_magic's addition and subtraction rounds a double below 2^51 to an
// integer, which sits in the low bits of the sum's significand, in two's
// complement.
constexpr double round_magic = 0x1.8p52;

// x = n pi/512 + s + lo (n modulo 2^64, of which only the low ten bits, the
// place on the turn, matter).
struct Reduced {
    double s;
    double lo;
    std::uint64_t n;
};

// x = k pi/2 + r, r as hi + lo, for |x| < fast_limit; k = 0 leaves x as it is.
// Nothing here branches or converts, so that any x (NaN, infinite, huge)
// only gives a meaningless r.
struct Quarter {
    double hi;
    double lo;
    std::uint64_t k;  // modulo 4 is all that matters
};

[[gnu::always_inline]] inline Quarter reduce_to_quarter(double x) {
    const double k_magic = x * tables::two_over_pi + round_magic;
    const double k = k_magic - round_magic;
    const double r1 = x - k * tables::half_pi_c1;  // exact: x is within a factor 2 of k c1
    const Double2 s = two_sum(r1, -(k * tables::half_pi_c2));
    const Double2 s2 = fast_two_sum(s.hi, -(k * tables::half_pi_c3));  // |r| >= 2^-28 > |k c3|
    const double lo = (s.lo + s2.lo) - k * tables::half_pi_c4;
    const Double2 r = fast_two_sum(s2.hi, lo);
    return {r.hi, r.lo, bits_of(k_magic)};
}

// x + x_lo = n pi/512 + s + lo, for |x| < near_limit and |x_lo| <= 2^-53 |x|.
// n s1 and n s2 are exact, and x - n s1 is (Sterbenz: x is within a factor
// 2 of n s1, or n = 0); rest is rounded only when x_lo is not 0, to within
// 2^-53 |rest| < 2^-93. The sum is exact when |r1| >= |rest|, which holds
// wherever the result is kept (|s| >= 2^-28, |rest| < 2^-40). The error
// of s + lo: the rounding of lo, 2^-53 |lo| < 2^-106 |s| + 2^-133, and
// n (pi/512 - s1 - s2 - s3) < 2^-134; with the rounding of rest, 2^-93.
[[gnu::always_inline]] inline Reduced reduce_near(double x, double x_lo) {
    const double n_magic = x * tables::steps_per_radian + round_magic;
    const double n = n_magic - round_magic;
    const double r1 = x - n * tables::step_s1;
    const double rest = x_lo - n * tables::step_s2;
    const Double2 r = fast_two_sum(r1, rest);
    return {r.hi, r.lo - n * tables::step_s3, bits_of(n_magic)};
}

inline tables::Pair signed_pair(const tables::Pair& v, std::uint64_t sign) {
    return {from_bits(bits_of(v.hi) ^ sign), from_bits(bits_of(v.lo) ^ sign)};
}

// sin t and cos t for t = n pi/512, from the table's quarter turn: each
// quarter turn maps (sin, cos) to (cos, -sin).
struct Turned {
    tables::Pair sin;
    tables::Pair cos;
};

inline Turned turned(std::uint64_t n) {
    const std::size_t place = static_cast<std::size_t>(n % tables::sin_cos_entries);
    const tables::SinCosEntry& e = tables::sin_cos[place];
    const std::uint64_t quarter = n / tables::sin_cos_entries;
    const std::size_t swap = static_cast<std::size_t>(quarter & 1u);
    const std::uint64_t sin_sign = (quarter & 2u) << 62;
    const std::uint64_t cos_sign = ((quarter + 1u) & 2u) << 62;
    return {signed_pair(e[swap], sin_sign), signed_pair(e[1 - swap], cos_sign)};
}

struct Pairs {
    Double2 sin;
    Double2 cos;
};

// sin(t + s + lo) and cos(t + s + lo) for |s| <= pi/1024 (and a little
// more). Products is one of the forms of exact/product_forms.h.
template <class Products>
[[gnu::always_inline]] inline Pairs sin_cos_near(const Turned& t, double s, double lo) {
    const double s2 = s * s;
    const double s3 = s * s2;
    // cos(s + lo) - 1 and sin(s + lo) - s, their leading terms added last,
    // so that each is rounded about once, and each a short chain of
    // operations: a frame waits for them.
    const double cos_less_one = -0.5 * s2 + (s2 * s2 * (1.0 / 24.0 - s2 * (1.0 / 720.0)) - s * lo);
    const double sin_less_s =
        s3 * (-1.0 / 6.0) + (s3 * s2 * (1.0 / 120.0 - s2 * (1.0 / 5040.0)) + lo);

    // sin(t + r) = S cos r + C sin r, cos(t + r) = C cos r - S sin r, with
    // S = s_head + s_rest, C = c_head + c_rest: the heads have 26 bits, so
    // that Dekker's form needs only the halves of s. Either form gives each
    // head's product with s as a part added to the head exactly (fast_two_sum:
    // the table's head is 0 or larger than it) and an exact rest, within a
    // smaller bound in the fused form than in Dekker's: the error bound holds
    // for both.
    const double sin_t = t.sin.hi + t.sin.lo;
    const double cos_t = t.cos.hi + t.cos.lo;
    const typename Products::Multiplier by_s = Products::multiplier(s);
    const Double2 cos_s = by_s.times(t.cos.hi);
    const Double2 sin_s = by_s.times(t.sin.hi);
    // The tails: the small parts (below 2^-25 of the result) first, then the
    // sine's polynomial term (below 2^-27), the cosine's (below 2^-17) last.
    const Double2 sin_head = fast_two_sum(t.sin.hi, cos_s.hi);
    const double sin_small = (sin_head.lo + cos_s.lo) + (t.sin.lo + t.cos.lo * s);
    const double sin_tail = (sin_small + cos_t * sin_less_s) + sin_t * cos_less_one;
    const Double2 cos_head = fast_two_sum(t.cos.hi, -sin_s.hi);
    const double cos_small = (cos_head.lo - sin_s.lo) + (t.cos.lo - t.sin.lo * s);
    const double cos_tail = (cos_small - sin_t * sin_less_s) + cos_t * cos_less_one;
    return {{sin_head.hi, sin_tail}, {cos_head.hi, cos_tail}};
}

// The error bound. Write u = 2^-53, R = A cos r + B sin r the exact value
// (A, B = S, C for the sine, C, -S for the cosine), and sigma = pi/1024
// (1 + 10^-12) + 2^-40 = 2^-8.348 for the largest |s|. Where A != 0, the
// table point lies at least pi/512 from where A vanishes, so |R| >=
// sin(pi/512 - sigma) = 2^-8.348 and |A| <= 2 |R|; where A = 0 (t a
// multiple of pi/2 and B = +-1), |R| >= |s| (1 - 2^-17). Summing the
// errors, each to first order in u with the next orders in the figures'
// rounding up:
// - cos_less_one: s2 (u), the last addition (u), the inner terms (10^-5 u)
//   and the Taylor terms left out (s^8/8!, 0.0004 u): 2.0005 u s^2/2; times
//   A, with the rounding of A to one double, the product and the tail's
//   last addition: 5.0005 u |A| s^2/2 <= 10.001 u sigma^2/2 |R| = 2^-67.374 |R|.
// - sin_less_s: s2 and s3 (2 u), 1/6 and the product (2 u), the addition
//   (u), the first order in lo, |lo| (1 - cos s) <= 3 u |s|^3/6 with |lo| <=
//   u |s| + 2^-83, and the Taylor terms left out: 8.0002 u |s|^3/6; times B
//   (2 u) and the two additions of the tail: 12.0003 u |s|^3/6 <= 2^-68.697 |R|.
// - the table (each rest to u of 2^-26 of its value), the small parts and
//   their sums: 2^-79 (5 |A| + 10 |s|) <= 2^-74.678 |R|.
// - the reduction: 2^-96.4 where A != 0; with A = 0, where only its
//   rounding of lo counts, 2^-104 of |s|, and the pi/2 step's 2^-104 of its
//   result (its exact parts leave the roundings of lo and k c4, and
//   k (pi/2 - c1 - c2 - c3 - c4) < 2^-137): below 2^-88 |R| in all.
// Together below 2^-66.88 |R|, and where A = 0 below 2^-68.68 |R|; 2^-66
// |hi| leaves room for the rounding of lo +- err in rounds_surely and for
// hi against R.
inline bool rounded(const Double2& v, double& result) {
    return detail::rounds_surely(v.hi, v.lo, relative_error * magnitude(v.hi), result);
}

// sin and cos of n pi/512 + s + lo when the fast evaluation rounds them with
// certainty: true, and the values in out. Straight-line code up to the
// answer: the signs and places of a run's headings are random, and a branch
// on them would be mispredicted.
template <class Products>
[[gnu::always_inline]] inline bool evaluated(const Reduced& r, SinCos& out) {
    const Pairs p = sin_cos_near<Products>(turned(r.n), r.s, r.lo);
    const bool sin_sure = rounded(p.sin, out.sin);
    const bool cos_sure = rounded(p.cos, out.cos);
    return (magnitude(r.s) >= smallest_reduced) & sin_sure & cos_sure;
}

template <class Products>
[[gnu::always_inline]] inline bool sin_cos_fast(double x, SinCos& out) {
    const double size = magnitude(x);
    if (size < near_limit) {  // every argument of a run; false for NaN
        // (Below tiny, s = x is below smallest_reduced too.)
        return evaluated<Products>(reduce_near(x, 0.0), out);
    }
    if (!(size < fast_limit)) {
        return false;
    }
    const Quarter quarter = reduce_to_quarter(x);
    Reduced r = reduce_near(quarter.hi, quarter.lo);
    r.n += quarter.k * tables::sin_cos_entries;
    const bool sure = evaluated<Products>(r, out);
    return sure & (magnitude(quarter.hi) >= smallest_reduced);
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
