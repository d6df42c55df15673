// The slow path of sin and cos: x times 2/pi from the table of its bits (only
// the bits that matter for x's exponent), the fraction turned back into an
// angle of at most pi/4, and the Taylor series of sin and cos in fixed point;
// carried to more words until both results round with certainty.
#include <array>
#include <atomic>
#include <cstdint>

#include "exact/double_double.h"
#include "exact/slow_paths.h"
#include "exact/tables.h"
#include "exact/wide.h"

namespace exact::detail {
namespace {

constexpr std::array<int, 3> precisions = {4, 8, 16};  // words after the point
constexpr int extra_words = 4;  // room for the zeros of a fraction near 0 or 1
constexpr int guard_bits = 64;  // the table's bits beyond these change the fraction by < 2^-F

std::atomic<long> slow_count{0};

bool table_bit(int j) {  // bit j of 2/pi after the point, j >= 1
    const std::uint32_t word = tables::two_over_pi_bits[static_cast<std::size_t>((j - 1) / 32)];
    return ((word >> (31 - (j - 1) % 32)) & 1u) != 0;
}

struct Reduction {
    Wide fraction;      // of |x| * 2/pi
    std::uint32_t k;    // its integer part, modulo 8
};

// |x| * 2/pi = m 2^e sum b_j 2^-j: terms with j <= e - 3 add multiples of 8 and
// are left out; those beyond j1 change the fraction by less than 2^-F.
Reduction reduce(std::uint64_t m, int e, int fraction_words) {
    const int f = 32 * fraction_words;
    const int j0 = e - 2 > 1 ? e - 2 : 1;
    const int j1 = e + f + guard_bits;
    constexpr int window_words = 28;
    std::array<std::uint32_t, window_words> window{};
    for (int j = j0; j <= j1; ++j) {
        if (table_bit(j)) {
            const int i = j1 - j;
            window[static_cast<std::size_t>(i / 32)] |= 1u << (i % 32);
        }
    }
    std::array<std::uint32_t, window_words + 2> p{};
    const std::array<std::uint64_t, 2> m_words = {m & 0xFFFFFFFFu, m >> 32};
    for (std::size_t a = 0; a < 2; ++a) {
        std::uint64_t carry = 0;
        for (std::size_t b = 0; b < window.size(); ++b) {
            const std::uint64_t t = p[a + b] + m_words[a] * window[b] + carry;
            p[a + b] = static_cast<std::uint32_t>(t & 0xFFFFFFFFu);
            carry = t >> 32;
        }
        p[a + window.size()] = static_cast<std::uint32_t>(carry);
    }
    // The binary point sits at bit f + guard_bits of p.
    Reduction r{wide_integer(fraction_words, 0), 0};
    for (int i = 0; i < fraction_words; ++i) {
        r.fraction.w[static_cast<std::size_t>(i)] = p[static_cast<std::size_t>(i + guard_bits / 32)];
    }
    r.k = p[static_cast<std::size_t>(fraction_words + guard_bits / 32)] & 7u;
    return r;
}

struct Series {
    Wide sin_over_angle;  // sin(t) / t
    Wide cos;
    int terms = 0;
};

// The Taylor series of sin(t)/t and cos(t) in t2 = t^2 <= (pi/4)^2.
Series taylor(const Wide& t2) {
    const int n = t2.words;
    Wide s_plus = wide_integer(n, 1);
    Wide s_minus = wide_integer(n, 0);
    Wide c_plus = wide_integer(n, 1);
    Wide c_minus = wide_integer(n, 0);
    Wide s_term = wide_integer(n, 1);
    Wide c_term = wide_integer(n, 1);
    int k = 1;
    for (; !is_zero(s_term) || !is_zero(c_term); ++k) {
        s_term = product(s_term, t2);
        divide(s_term, static_cast<std::uint32_t>(2 * k * (2 * k + 1)));
        c_term = product(c_term, t2);
        divide(c_term, static_cast<std::uint32_t>((2 * k - 1) * 2 * k));
        add(k % 2 != 0 ? s_minus : s_plus, s_term);
        add(k % 2 != 0 ? c_minus : c_plus, c_term);
    }
    subtract(s_plus, s_minus);
    subtract(c_plus, c_minus);
    return {s_plus, c_plus, k};
}

bool attempt(double x, int words, SinCos& out) {
    const std::uint64_t bits = bits_of(x);
    const int field = static_cast<int>((bits >> 52) & 0x7FF);  // x is normal here
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    Reduction r = reduce(m, field - 1075, words + extra_words);
    Wide f = r.fraction;
    bool angle_negative = false;
    if ((f.w[static_cast<std::size_t>(f.words - 1)] >> 31) != 0) {  // fraction >= 1/2: from k + 1
        Wide one = wide_integer(f.words, 1);
        subtract(one, f);
        f = one;
        r.k = (r.k + 1) & 7u;
        angle_negative = true;
    }
    if (is_zero(f)) {
        return false;
    }
    const int z = leading_fraction_zeros(f);  // the angle is (f 2^z) pi/2 times 2^-z
    if (z > 32 * extra_words - 8) {
        return false;
    }
    shift_left(f, z);
    const Wide angle = product(shortened(f, words), wide_half_pi(words));
    Wide t2 = product(angle, angle);
    shift_right(t2, 2 * z);
    const Series s = taylor(t2);
    const Wide sine = product(angle, s.sin_over_angle);
    const std::uint32_t err = static_cast<std::uint32_t>(16 * (s.terms + 4));

    // x = +-(angle + k pi/2), the angle itself negative when taken from k + 1.
    const bool x_negative = x < 0.0;
    const bool sin_of_angle_negative = angle_negative;
    bool sin_ok = false;
    bool cos_ok = false;
    switch (r.k & 3u) {
        case 0:
            sin_ok = rounds_to(sine, err, -z, sin_of_angle_negative != x_negative, out.sin);
            cos_ok = rounds_to(s.cos, err, 0, false, out.cos);
            break;
        case 1:
            sin_ok = rounds_to(s.cos, err, 0, x_negative, out.sin);
            cos_ok = rounds_to(sine, err, -z, !sin_of_angle_negative, out.cos);
            break;
        case 2:
            sin_ok = rounds_to(sine, err, -z, sin_of_angle_negative == x_negative, out.sin);
            cos_ok = rounds_to(s.cos, err, 0, true, out.cos);
            break;
        default:
            sin_ok = rounds_to(s.cos, err, 0, !x_negative, out.sin);
            cos_ok = rounds_to(sine, err, -z, sin_of_angle_negative, out.cos);
            break;
    }
    return sin_ok && cos_ok;
}

}  // namespace

SinCos slow_sin_cos(double x) {
    count_slow_path();
    SinCos out{};
    for (const int words : precisions) {
        if (attempt(x, words, out)) {
            break;
        }
    }
    return out;
}

long slow_path_count() { return slow_count.load(std::memory_order_relaxed); }

void count_slow_path() { slow_count.fetch_add(1, std::memory_order_relaxed); }

}  // namespace exact::detail
