// Exact sums and products of two doubles as unevaluated pairs (hi + lo),
// from round-to-nearest IEEE arithmetic alone: no fused multiply-add, so the
// bits are the same whether or not the processor has one.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace exact::detail {

struct Double2 {
    double hi;
    double lo;
};

// a + b exactly, for any a and b (Knuth).
inline Double2 two_sum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    const double err = (a - (s - bb)) + (b - bb);
    return {s, err};
}

// a + b exactly, when |a| >= |b| or a is 0 (Dekker).
inline Double2 fast_two_sum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// a split into two halves of 26 bits that multiply exactly (Veltkamp);
// |a| below 2^995.
inline Double2 split(double a) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    const double hi = c - (c - a);
    return {hi, a - hi};
}

// a * b exactly, when nothing overflows or underflows (Dekker).
inline Double2 two_product(double a, double b) {
    const double p = a * b;
    const Double2 as = split(a);
    const Double2 bs = split(b);
    const double err = ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo;
    return {p, err};
}

// The bits of a double and back (std::bit_cast, which the WebAssembly
// build's library lacks).
inline std::uint64_t bits_of(double a) {
    std::uint64_t out = 0;
    std::memcpy(&out, &a, sizeof out);
    return out;
}

inline double from_bits(std::uint64_t bits) {
    double out = 0.0;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

// |a|, by clearing the sign bit: no branch, for the signs of a run's aims
// and headings are random and a branch on them would be mispredicted half
// the time.
inline double magnitude(double a) { return std::fabs(a); }

inline bool is_nan(double a) { return a != a; }

// The biased exponent field of a double (0 for zeros and subnormals).
inline int exponent_field(double a) {
    return static_cast<int>((bits_of(a) >> 52) & 0x7FF);
}

// Whether hi + lo, known to within err, rounds to one double whatever its
// exact value in [hi + lo - err, hi + lo + err]; that double goes to result.
// err is chosen with room for the rounding of lo +- err itself.
inline bool rounds_surely(double hi, double lo, double err, double& result) {
    const double up = hi + (lo + err);
    const double down = hi + (lo - err);
    result = up;
    return up == down;
}

}  // namespace exact::detail
