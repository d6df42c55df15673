// The game's own arctangent, sine and cosine in double precision, correctly
// rounded: each returns the exact mathematical value rounded to the nearest
// double (ties to even), so that every compiler, library and processor gives
// the same bits. Written from IEEE addition, multiplication and division
// alone (and integer arithmetic where the rare hard cases need more digits);
// nothing here calls the C library's mathematical functions.
#pragma once

namespace exact {

// The angle of the point (x, y), in (-pi, pi], with the C library's
// conventions for signed zeros, infinities and NaN.
double atan2(double y, double x);

double sin(double x);
double cos(double x);

// sin(x) and cos(x) together: the same values as sin and cos, for the price of
// one argument reduction.
struct SinCos {
    double sin;
    double cos;
};
SinCos sin_cos(double x);

}  // namespace exact
