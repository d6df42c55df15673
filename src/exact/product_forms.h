// The two ways the fast evaluations form an exact product a b = p + e, with
// p = a * b rounded: Dekker's, from halves of 26 bits (any processor, and
// WebAssembly), and the fused multiply-add's, e = fma(a, b, -p), where the
// processor has one. Both give the same exact e wherever the fast paths use
// them (nothing overflows, and e stays far above the subnormals): every
// value of a fast path is then the same bits in either form, and the fused
// form is only fewer operations. fma is an IEEE operation, rounded once; it is called
// by name here and nowhere else, and the build still contracts nothing.
#pragma once

#include "exact/double_double.h"

namespace exact::detail {

// Dekker's products (Veltkamp's split).
struct DekkerProducts {
    // a b exactly, when nothing overflows or underflows.
    [[gnu::always_inline]] static Double2 product(double a, double b) { return two_product(a, b); }

    // c b exactly, for c of at most 26 significant bits.
    [[gnu::always_inline]] static Double2 short_product(double c, double b) {
        const double p = c * b;
        const Double2 bs = split(b);
        return {p, (c * bs.hi - p) + c * bs.lo};
    }

    // n - u d rounded once, for u d within a factor 2 of n (n - p is then
    // exact, and so is p + e = u d).
    [[gnu::always_inline]] static double remainder(double n, double u, double d) {
        const Double2 ud = two_product(u, d);
        return (n - ud.hi) - ud.lo;
    }

    // Products of many c of 26 bits with one b, each as a head and an exact
    // rest: the halves of b, once.
    struct Multiplier {
        Double2 halves;
        [[gnu::always_inline]] Double2 times(double c) const { return {c * halves.hi, c * halves.lo}; }
    };
    [[gnu::always_inline]] static Multiplier multiplier(double b) { return {split(b)}; }
};

// The fused multiply-add's products; only in code compiled for a processor
// that has the instruction (see exact/dispatch.h).
struct FusedProducts {
    [[gnu::always_inline]] static double fused(double a, double b, double c) { return __builtin_fma(a, b, c); }

    [[gnu::always_inline]] static Double2 product(double a, double b) {
        const double p = a * b;
        return {p, fused(a, b, -p)};
    }

    [[gnu::always_inline]] static Double2 short_product(double c, double b) { return product(c, b); }

    // n - u d rounded once: the same value as Dekker's.
    [[gnu::always_inline]] static double remainder(double n, double u, double d) { return fused(-u, d, n); }

    struct Multiplier {
        double b;
        [[gnu::always_inline]] Double2 times(double c) const { return product(c, b); }
    };
    [[gnu::always_inline]] static Multiplier multiplier(double b) { return {b}; }
};

}  // namespace exact::detail
