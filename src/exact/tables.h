// The constants of the game's own sine, cosine and arctangent
// (src/exact/tables.cpp and sine_cosine_table.cpp, written by
// tools/make_exact_tables.py).
#pragma once

#include <array>
#include <cstdint>

namespace exact::tables {

// A value as the sum of two doubles: hi the nearest double, lo the rest.
struct Pair {
    double hi;
    double lo;
};

// sin ([0]) and cos ([1]) of a table point, each with hi of at most 26
// significant bits (so that its product with half of a split double is
// exact) and lo the nearest double to the rest: 79 bits in all. An array, so
// that a quarter turn swaps them by its index, without a branch.
using SinCosEntry = std::array<Pair, 2>;

// The sine and cosine table's points are i pi / sin_cos_parts, a quarter
// turn of them.
inline constexpr int sin_cos_parts = 512;
inline constexpr int sin_cos_entries = sin_cos_parts / 2;
inline constexpr int atan_step = 128;

extern const double half_pi_c1;
extern const double half_pi_c2;
extern const double half_pi_c3;
extern const double half_pi_c4;
extern const double two_over_pi;
extern const double step_s1;
extern const double step_s2;
extern const double step_s3;
extern const double steps_per_radian;
extern const Pair half_pi;
extern const Pair pi;
extern const Pair quarter_pi;
extern const Pair three_quarter_pi;
extern const std::array<SinCosEntry, sin_cos_entries> sin_cos;
extern const std::array<Pair, atan_step + 1> atan;
extern const std::array<std::uint32_t, 64> two_over_pi_bits;
extern const std::array<std::uint32_t, 24> half_pi_bits;

}  // namespace exact::tables
