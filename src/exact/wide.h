// Fixed-point numbers of up to max_words 32-bit words after the binary point
// and one word before it, for the slow path: integer arithmetic only, so
// every target gives the same bits. Operations truncate; each call says how
// much that costs, in units of the last word.
#pragma once

#include <array>
#include <cstdint>

namespace exact::detail {

inline constexpr int max_words = 24;

// The value sum of w[i] * 2^(32 (i - words)), i = 0 .. words (w[words] is the
// integer part).
struct Wide {
    int words = 0;
    std::array<std::uint32_t, max_words + 1> w{};
};

Wide wide_integer(int words, std::uint32_t value);
// pi/2 to WORDS words (truncated: at most one unit low).
Wide wide_half_pi(int words);
// p / q for integers 0 <= p < 2^32 q, 0 < q < 2^62 (truncated).
Wide wide_quotient(int words, std::uint64_t p, std::uint64_t q);

void add(Wide& a, const Wide& b);
void subtract(Wide& a, const Wide& b);  // a >= b
Wide product(const Wide& a, const Wide& b);  // one unit low at most; no overflow past the integer word
void divide(Wide& a, std::uint32_t d);
void shift_right(Wide& a, int bits);
void shift_left(Wide& a, int bits);  // the bits shifted out at the top must be 0
bool is_zero(const Wide& a);
// Bits between the binary point and the highest set bit below it (0 when the
// integer part is not 0; undefined for 0).
int leading_fraction_zeros(const Wide& a);
// The same number with fewer words after the point (truncated).
Wide shortened(const Wide& a, int words);

// The double nearest to (a +- err units) * 2^exponent when both ends round to
// the same double (then into result, negated when negative); false when the
// interval straddles a midpoint between two doubles.
bool rounds_to(const Wide& a, std::uint32_t err, int exponent, bool negative, double& result);

}  // namespace exact::detail
