// The slower, more precise evaluations behind the game's own sine, cosine and
// arctangent: fixed-point arithmetic on 32-bit words, carried to more and
// more words until the result's rounding is certain. They take the cases the
// fast evaluations in double pairs cannot round with certainty.
#pragma once

#include "exact/exact_math.h"

namespace exact::detail {

// sin(x) and cos(x) correctly rounded, for finite x with |x| >= 2^-27.
SinCos slow_sin_cos(double x);

// atan2(y, x) correctly rounded, for finite nonzero x and y.
double slow_atan2(double y, double x);

// How many evaluations took the slow path since the program started (for
// the tests and the benchmarks; the game does not look).
long slow_path_count();
void count_slow_path();

}  // namespace exact::detail
