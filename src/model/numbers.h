// How the game's numbers are stored: arithmetic runs in double precision and
// a value becomes float32 only where it is stored; an integer store takes the
// nearest integer with halves to the even neighbour.
#pragma once

#include <cmath>
#include <cstdint>

// The value stored into a float32 field or variable.
constexpr float stored_float(double value) { return static_cast<float>(value); }

// The value stored into an int32: nearest, halves to even (the default
// rounding mode of the floating-point unit).
inline std::int32_t stored_int(double value) {
    return static_cast<std::int32_t>(std::nearbyint(value));
}

// A square taken in double precision: the exact product, rounded once.
constexpr double squared(double value) { return value * value; }

// The whole circle for the platform's circle operation: angles 0.0 to this.
constexpr float full_circle_end = 6.2831859f;
