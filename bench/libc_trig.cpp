// The game's trigonometry replaced by the C library's, for the frame bench's
// twin (loopchase_frame_bench_libc_trig): the same frame with glibc's atan2,
// sin and cos, beside which the game's own functions are weighed. Linked as
// an object of the program, these definitions come before the exact
// library's, whose members then go unused. Never part of the game.
#include <cmath>

#include "exact/exact_math.h"

namespace exact {

double atan2(double y, double x) { return std::atan2(y, x); }
double sin(double x) { return std::sin(x); }
double cos(double x) { return std::cos(x); }
SinCos sin_cos(double x) { return {std::sin(x), std::cos(x)}; }

}  // namespace exact
