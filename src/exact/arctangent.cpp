// atan2: for t, the smaller of |x| and |y| over the larger, and c = i/128
// the nearest table point, atan t = atan c + atan u where u = (t - c) /
// (1 + t c) is at most 2^-8, whose arctangent a short polynomial gives; then
// the octant is undone. The result is known to a
// relative error below 2^-66 and rounds with certainty unless the exact value
// lies that close to the midpoint between two doubles; those cases, and
// quotients below 2^-500, go to the slow path.
#include <algorithm>
#include <array>
#include <cmath>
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

// The polynomial and the quotients err by less than 2^-68 of the result;
// four times that leaves room.
constexpr double relative_error = 0x1p-66;
constexpr double last_table_place = tables::atan_step + 0.5;

// The angle of (x, y) for x = +-0 or y = +-0 or an infinity (no NaN).
double on_an_edge(double y, double x) {
    const bool x_negative = std::signbit(x);
    const double size_x = magnitude(x);
    const double size_y = magnitude(y);
    const double inf = std::numeric_limits<double>::infinity();
    double angle = 0.0;
    if (size_y == 0.0) {
        angle = x_negative ? tables::pi.hi : 0.0;
    } else if (size_x == 0.0 || (size_y == inf && size_x != inf)) {
        angle = tables::half_pi.hi;
    } else if (size_y == inf) {
        angle = x_negative ? tables::three_quarter_pi.hi : tables::quarter_pi.hi;
    } else {  // x infinite, y finite
        angle = x_negative ? tables::pi.hi : 0.0;
    }
    return std::signbit(y) ? -angle : angle;
}

// atan(n / d) for 0 < n <= d, both normal and below 2^995: with c = i/128
// near n/d, atan(n/d) = atan c + atan u, u = (n - c d) / (d + c n), |u| < 2^-8.
// Products is one of the forms of exact/product_forms.h.
template <class Products>
[[gnu::always_inline]] inline Double2 arctangent(double n, double d) {
    // n/d is at most 1 except for inputs the caller will throw away: those
    // are held to the table (NaN included).
    const double place = n * (1.0 / d) * tables::atan_step + 0.5;
    const double held = place < last_table_place ? place : last_table_place;
    const int i = static_cast<int>(held);
    const double c = static_cast<double>(i) * (1.0 / tables::atan_step);
    const Double2 cd = Products::short_product(c, d);
    const double num_hi = n - cd.hi;  // exact: c d lies within a factor 2 of n (or is 0)
    const Double2 cn = Products::short_product(c, n);
    const Double2 den_head = fast_two_sum(d, cn.hi);
    const double den_lo = den_head.lo + cn.lo;
    const double inverse = 1.0 / den_head.hi;
    const double u = num_hi * inverse;
    const double u_lo = ((Products::remainder(num_hi, u, den_head.hi) - cd.lo) - u * den_lo) * inverse;
    const double u2 = u * u;
    const double poly = u * u2 * (-1.0 / 3.0 + u2 * (1.0 / 5.0 + u2 * (-1.0 / 7.0 + u2 * (1.0 / 9.0))));
    const tables::Pair& a = tables::atan[static_cast<std::size_t>(i)];
    const Double2 head = fast_two_sum(a.hi, u);
    return {head.hi, head.lo + (a.lo + (u_lo + poly))};
}

// The octant's angle v turns into base + sign v, by (steep, x negative):
// v, pi/2 - v, pi - v, pi/2 + v.
constexpr std::array<tables::Pair, 4> zero_pair = {};
const std::array<const tables::Pair*, 4> octant_bases = {&zero_pair[0], &tables::half_pi, &tables::pi,
                                                         &tables::half_pi};
constexpr std::array<double, 4> octant_signs = {1.0, -1.0, -1.0, 1.0};

// atan2(y, x) when the fast evaluation rounds it with certainty: true, and
// the value in out. Straight-line code up to the answer: the octants of a
// run's aims are random, and a branch on them would be mispredicted.
template <class Products>
[[gnu::always_inline]] inline bool atan2_fast(double y, double x, double& out) {
    const double size_x = magnitude(x);
    const double size_y = magnitude(y);
    const bool steep = size_y > size_x;
    const double n = std::min(size_x, size_y);
    const double d = std::max(size_x, size_y);
    // Zeros, infinities, NaN, quotients below 2^-500 and the far ends of the
    // exponents (where the split in two_product would overflow or lose bits)
    // are left to the caller.
    // (min and max would drop a NaN.)
    const bool in_range = n >= 0x1p-900 && d <= 0x1p900 && n >= d * 0x1p-500 && x == x && y == y;
    const Double2 v = arctangent<Products>(n, d);
    const std::size_t octant = (steep ? 1u : 0u) + (std::signbit(x) ? 2u : 0u);
    const tables::Pair& base = *octant_bases[octant];
    const double sign = octant_signs[octant];
    const Double2 head = fast_two_sum(base.hi, sign * v.hi);
    const double y_sign = std::copysign(1.0, y);
    const Double2 angle = {y_sign * head.hi, y_sign * (head.lo + (base.lo + sign * v.lo))};
    const bool sure = detail::rounds_surely(angle.hi, angle.lo, relative_error * magnitude(angle.hi), out);
    return in_range & sure;
}

// The points the fast evaluation leaves.
double atan2_rest(double y, double x) {
    if (detail::is_nan(x) || detail::is_nan(y)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double inf = std::numeric_limits<double>::infinity();
    if (x == 0.0 || y == 0.0 || magnitude(x) == inf || magnitude(y) == inf) {
        return on_an_edge(y, x);
    }
    return detail::slow_atan2(y, x);
}

template <class Products>
[[gnu::always_inline]] inline double atan2_with(double y, double x) {
    double out = 0.0;
    if (atan2_fast<Products>(y, x, out)) {
        return out;
    }
    return atan2_rest(y, x);
}

double atan2_dekker(double y, double x) { return atan2_with<detail::DekkerProducts>(y, x); }

#if EXACT_HAS_FUSED_FORM
EXACT_FUSED_TARGET double atan2_fused(double y, double x) { return atan2_with<detail::FusedProducts>(y, x); }
#endif

}  // namespace

double atan2(double y, double x) {
#if EXACT_HAS_FUSED_FORM
    if (detail::fused_products()) {
        return atan2_fused(y, x);
    }
#endif
    return atan2_dekker(y, x);
}

}  // namespace exact
