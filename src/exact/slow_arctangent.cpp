// The slow path of atan2: t = the smaller of |x|, |y| over the larger, as a
// quotient of integers; above 0.4 it is folded to (1 - t) / (1 + t), whose
// arctangent is pi/4 less; the Taylor series of atan(t)/t in fixed point;
// carried to more words until the result rounds with certainty.
#include <array>
#include <cstdint>

#include "exact/double_double.h"
#include "exact/slow_paths.h"
#include "exact/wide.h"

namespace exact::detail {
namespace {

constexpr std::array<int, 3> precisions = {4, 8, 16};  // words after the point
constexpr int extra_words = 3;  // the quotient's bits lost to normalising it

struct Scaled {
    std::uint64_t m;  // 2^52 <= m < 2^53
    int e;            // the value is m 2^e
};

Scaled scaled(double v) {  // |v|, finite and nonzero
    const std::uint64_t bits = bits_of(v) & ~(std::uint64_t{1} << 63);
    const int field = static_cast<int>(bits >> 52);
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    int e = field - 1075;
    if (field == 0) {  // subnormal: normalise
        e = -1074;
        while ((m >> 52) == 0) {
            m <<= 1;
            --e;
        }
    } else {
        m |= std::uint64_t{1} << 52;
    }
    return {m, e};
}

// q 2^-shift with 1/2 <= q < 1 (shift >= 1 where the value is below 1/2).
struct Normalised {
    Wide q;
    int shift;
};

// (p / d) 2^-scale, for 0 < p < 2 d.
Normalised normalised_quotient(std::uint64_t p, std::uint64_t d, int scale, int words) {
    Wide q = wide_quotient(words + extra_words, p, d);
    const int zeros = q.w[static_cast<std::size_t>(q.words)] != 0 ? -1 : leading_fraction_zeros(q);
    if (zeros < 0) {
        shift_right(q, 1);
    } else {
        shift_left(q, zeros);
    }
    return {shortened(q, words), scale + zeros};
}

// atan(t)/t for t^2 = t2 <= 0.17: sum of (-t2)^k / (2k + 1).
Wide taylor(const Wide& t2, int& terms) {
    const int n = t2.words;
    Wide plus = wide_integer(n, 1);
    Wide minus = wide_integer(n, 0);
    Wide power = wide_integer(n, 1);
    int k = 1;
    for (; !is_zero(power); ++k) {
        power = product(power, t2);
        Wide term = power;
        divide(term, static_cast<std::uint32_t>(2 * k + 1));
        add(k % 2 != 0 ? minus : plus, term);
    }
    subtract(plus, minus);
    terms = k;
    return plus;
}

bool attempt(double y, double x, int words, double& out) {
    const bool steep = (y < 0.0 ? -y : y) > (x < 0.0 ? -x : x);
    const Scaled n = scaled(steep ? x : y);
    const Scaled d = scaled(steep ? y : x);
    // t = (n.m / d.m) 2^(n.e - d.e) <= 1; n.e <= d.e.
    const int gap = d.e - n.e;
    const bool folded = gap <= 2 && 5 * n.m > 2 * (d.m << gap);  // t > 0.4
    Normalised t{};
    if (folded) {
        const std::uint64_t big = d.m << gap;
        t = normalised_quotient(big - n.m, big + n.m, 0, words);
    } else {
        t = normalised_quotient(n.m, d.m, gap, words);
    }
    Wide t2 = product(t.q, t.q);
    const bool vanishes = 2 * t.shift >= 32 * words;
    shift_right(t2, vanishes ? 32 * words : 2 * t.shift);
    int terms = 0;
    const Wide series = taylor(t2, terms);
    Wide angle = product(t.q, series);  // atan(t) 2^shift
    int exponent = -t.shift;
    if (folded || steep || x < 0.0) {
        shift_right(angle, t.shift < 32 * words ? t.shift : 32 * words);
        exponent = 0;
    }
    const Wide half_pi = wide_half_pi(words);
    if (folded) {
        Wide quarter_pi = half_pi;
        shift_right(quarter_pi, 1);
        subtract(quarter_pi, angle);
        angle = quarter_pi;
    }
    if (steep) {
        Wide rest = half_pi;
        subtract(rest, angle);
        angle = rest;
    }
    if (x < 0.0) {
        Wide pi = half_pi;
        add(pi, half_pi);
        subtract(pi, angle);
        angle = pi;
    }
    const std::uint32_t err = static_cast<std::uint32_t>(16 * (terms + 8));
    return rounds_to(angle, err, exponent, y < 0.0, out);
}

}  // namespace

double slow_atan2(double y, double x) {
    count_slow_path();
    double out = 0.0;
    for (const int words : precisions) {
        if (attempt(y, x, words, out)) {
            break;
        }
    }
    return out;
}

}  // namespace exact::detail
