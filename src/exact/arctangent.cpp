// atan2: the smaller of |x| and |y| over the larger is t in [0, 1], as a pair
// of doubles; with c = i/128 the nearest table point, atan t = atan c +
// atan u where u = (t - c) / (1 + t c) is at most 2^-8, whose arctangent a
// short polynomial gives; then the octant is undone. The result is known to a
// relative error below 2^-66 and rounds with certainty unless the exact value
// lies that close to the midpoint between two doubles; those cases, and
// quotients below 2^-500, go to the slow path.
#include <cmath>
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

// The polynomial and the quotients err by less than 2^-68 of the result;
// four times that leaves room.
constexpr double relative_error = 0x1p-66;

// c - v for a pair v with 0 <= v <= c.
Double2 minus(const tables::Pair& c, const Double2& v) {
    const Double2 s = fast_two_sum(c.hi, -v.hi);
    return {s.hi, s.lo + (c.lo - v.lo)};
}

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

// n / d as a pair, for 0 < n <= d, both normal.
Double2 quotient(double n, double d) {
    const double q = n / d;
    const Double2 p = two_product(q, d);
    return {q, ((n - p.hi) - p.lo) / d};
}

// atan(t) for a pair 0 < t <= 1.
Double2 arctangent(const Double2& t) {
    const int i = static_cast<int>(t.hi * tables::atan_step + 0.5);
    const double c = static_cast<double>(i) / tables::atan_step;
    // u = (t - c) / (1 + t c): the numerator is exact in its high part.
    const double num_hi = t.hi - c;
    const Double2 tc = two_product(t.hi, c);
    const Double2 one_tc = fast_two_sum(1.0, tc.hi);
    const Double2 den = fast_two_sum(one_tc.hi, one_tc.lo + (tc.lo + t.lo * c));
    const double u = num_hi / den.hi;
    const Double2 ud = two_product(u, den.hi);
    const double u_lo = (((num_hi - ud.hi) - ud.lo) + (t.lo - u * den.lo)) / den.hi;
    const double u2 = u * u;
    const double poly = u * u2 * (-1.0 / 3.0 + u2 * (1.0 / 5.0 + u2 * (-1.0 / 7.0 + u2 * (1.0 / 9.0))));
    const tables::Pair& a = tables::atan[static_cast<std::size_t>(i)];
    const Double2 head = fast_two_sum(a.hi, u);
    return {head.hi, head.lo + (a.lo + (u_lo + poly))};
}

}  // namespace

double atan2(double y, double x) {
    if (detail::is_nan(x) || detail::is_nan(y)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double size_x = magnitude(x);
    const double size_y = magnitude(y);
    const double inf = std::numeric_limits<double>::infinity();
    if (size_x == 0.0 || size_y == 0.0 || size_x == inf || size_y == inf) {
        return on_an_edge(y, x);
    }
    const bool steep = size_y > size_x;
    double n = steep ? size_x : size_y;
    double d = steep ? size_y : size_x;
    const int gap = detail::exponent_field(d) - detail::exponent_field(n);
    if (gap > 500) {
        return detail::slow_atan2(y, x);
    }
    // Scale both by the same power of two (exact) so that the split in
    // two_product can neither overflow nor lose bits to underflow.
    if (d > 0x1p900) {
        n *= 0x1p-600;
        d *= 0x1p-600;
    } else if (n < 0x1p-900) {
        n *= 0x1p600;
        d *= 0x1p600;
    }
    Double2 angle = arctangent(quotient(n, d));
    if (steep) {
        angle = minus(tables::half_pi, angle);
    }
    if (std::signbit(x)) {
        angle = minus(tables::pi, angle);
    }
    if (std::signbit(y)) {
        angle = {-angle.hi, -angle.lo};
    }
    double result = 0.0;
    if (!detail::rounds_surely(angle.hi, angle.lo, relative_error * magnitude(angle.hi), result)) {
        return detail::slow_atan2(y, x);
    }
    return result;
}

}  // namespace exact
