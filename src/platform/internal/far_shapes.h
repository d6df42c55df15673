// Lines, boxes and circles that reach far off the screen: only the part that
// can land on the screen is worked out and walked, so the work is bounded by
// the screen's size however far the shape reaches. Positions are whole pixels
// held as doubles (any float32 position, rounded, fits).
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <functional>
#include <optional>

namespace platform::detail {

// The nearest pixel of a float32 position, halves away from zero; nothing for
// NaN or an infinity.
std::optional<double> rounded_position(float position);

// A pixel coordinate within 16 pixels of [0, extent) as it is; one farther out
// is brought to a value beyond the same edge that keeps its place in the
// 16-pixel dash pattern. Straight lines and boxes drawn from such values show
// the same pixels as from the true ones. For extents up to 4096.
int near_screen(double coordinate, int extent);

// Called for each pixel with its count of steps from the line's first end,
// modulo 16.
using LinePlot = std::function<void(int x, int y, int step_in_dash)>;

// A slanted line between two whole-pixel ends that may lie anywhere: one
// pixel per step of its longer axis, the pixel nearest the ideal line (a tie
// goes towards the second end), as a Bresenham walk from the first end would
// light it. The part reaching the screen is found in double precision. The
// pixels are exactly the walk's while the ends lie within about 2^25 of the
// screen; farther out a pixel next to a tie can move by one, and beyond about
// 2^50 the rounding of the ends' distance to the screen shows.
void walk_far_line(double x1, double y1, double x2, double y2, int width, int height,
                   const LinePlot& plot);

using PixelPlot = std::function<void(int x, int y)>;
using SpanFill = std::function<void(int y, int x_from, int x_to)>;

// The outline and the disc of the integer midpoint walk around the centre
// (cx, cy) with radius r >= 1: in its first octant, row y holds the largest x
// whose point (x - 1/2, y) lies inside the circle, x(x - 1) + y^2 < r^2, and
// the walk goes on while y <= x; the other octants mirror it. Exact for radii
// up to 2^26, within the rounding of double precision beyond. Only the rows
// and columns of the width x height screen are visited.
void walk_far_circle(double cx, double cy, double r, int width, int height,
                     const PixelPlot& plot);
void walk_far_disc(double cx, double cy, double r, int width, int height, const SpanFill& fill);

}  // namespace platform::detail
