// Lines and circles reaching far off the screen, walked only where they can
// land on it.
#include "platform/internal/far_shapes.h"

#include <algorithm>
#include <cmath>

namespace platform::detail {
namespace {

// Up to this, squares and products of two pixel distances are exact doubles.
constexpr double exact_range = 67108864.0;  // 2^26

// A whole-pixel coordinate as an int if it lies on [0, extent).
std::optional<int> on_screen(double coordinate, int extent) {
    if (coordinate >= 0.0 && coordinate < extent) {
        return static_cast<int>(coordinate);
    }
    return std::nullopt;
}

// Brought within one pixel of [0, extent) so that it converts to an int.
int clamped(double coordinate, int extent) {
    return static_cast<int>(std::clamp(coordinate, -1.0, static_cast<double>(extent)));
}

// Bresenham's offset on the shorter axis after `steps` steps along the longer:
// steps * rise / run rounded, a half rounded up. Exact while the products
// stay below 2^53, within double precision beyond.
double line_offset(double steps, double rise, double run) {
    const double numerator = 2.0 * rise * steps + run;
    const double denominator = 2.0 * run;
    if (numerator < 9007199254740992.0) {
        double quotient = std::floor(numerator / denominator);
        if (quotient * denominator > numerator) {
            quotient -= 1.0;
        } else if ((quotient + 1.0) * denominator <= numerator) {
            quotient += 1.0;
        }
        return quotient;
    }
    return std::floor(steps * (rise / run) + 0.5);
}

// The largest whole x >= 0 with x (x - 1) < limit, for limit > 0.
double largest_below_product(double limit) {
    double x = std::floor(0.5 + std::sqrt(limit + 0.25));
    if (limit < exact_range * exact_range) {
        while (x > 0.0 && x * (x - 1.0) >= limit) {
            x -= 1.0;
        }
        while ((x + 1.0) * x < limit) {
            x += 1.0;
        }
    }
    return x;
}

// The largest whole j >= 0 with j^2 < limit, for limit > 0.
double largest_below_square(double limit) {
    double j = std::floor(std::sqrt(limit));
    if (limit < exact_range * exact_range) {
        while (j > 0.0 && j * j >= limit) {
            j -= 1.0;
        }
        while ((j + 1.0) * (j + 1.0) < limit) {
            j += 1.0;
        }
    }
    return j;
}

// The last row of the walk's first octant: the largest y with y <= x(y),
// that is y (y - 1) + y^2 < r^2.
double last_octant_row(double r) {
    double y = std::floor((1.0 + std::sqrt(1.0 + 8.0 * r * r)) / 4.0);
    if (r <= exact_range) {
        while (y > 0.0 && 2.0 * y * y - y >= r * r) {
            y -= 1.0;
        }
        while (2.0 * (y + 1.0) * (y + 1.0) - (y + 1.0) < r * r) {
            y += 1.0;
        }
    }
    return y;
}

// x(b) of the first octant, for a row offset b of the octant.
double octant_column(double r, double b) { return largest_below_product((r - b) * (r + b)); }

}  // namespace

std::optional<double> rounded_position(float position) {
    const double rounded = std::round(static_cast<double>(position));
    if (!std::isfinite(rounded)) {
        return std::nullopt;
    }
    return rounded;
}

int near_screen(double coordinate, int extent) {
    constexpr double margin = 16.0;
    if (coordinate >= -margin && coordinate < extent + margin) {
        return static_cast<int>(coordinate);
    }
    double phase = std::fmod(coordinate, 16.0);  // exact
    if (phase < 0.0) {
        phase += 16.0;
    }
    constexpr int beyond = 8192;  // a multiple of 16 past the edges of any screen
    return static_cast<int>(phase) + (coordinate < 0.0 ? -beyond : beyond);
}

void walk_far_line(double x1, double y1, double x2, double y2, int width, int height,
                   const LinePlot& plot) {
    const bool x_major = std::abs(x2 - x1) >= std::abs(y2 - y1);
    const double major1 = x_major ? x1 : y1;
    const double major2 = x_major ? x2 : y2;
    const double minor1 = x_major ? y1 : x1;
    const double minor2 = x_major ? y2 : x2;
    const int major_extent = x_major ? width : height;
    const int minor_extent = x_major ? height : width;
    if (major1 == major2) {
        return;  // a single pixel, which a far end cannot put on the screen
    }
    // Major coordinates on the segment and the screen...
    double low = std::max(std::min(major1, major2), 0.0);
    double high = std::min(std::max(major1, major2), major_extent - 1.0);
    // ...where the ideal line runs within a pixel of the screen's other axis.
    if (minor1 != minor2) {
        const double run = (major2 - major1) / (minor2 - minor1);
        const double at_low = major1 + (-1.0 - minor1) * run;
        const double at_high = major1 + (minor_extent - minor1) * run;
        low = std::max(low, std::min(at_low, at_high) - 1.0);
        high = std::min(high, std::max(at_low, at_high) + 1.0);
    }
    if (!(low <= high)) {
        return;
    }
    const double rise = std::abs(minor2 - minor1);
    const double run = std::abs(major2 - major1);
    const double minor_step = minor2 > minor1 ? 1.0 : -1.0;
    const int major_step = major2 > major1 ? 1 : -1;
    const int first_phase = static_cast<int>(std::fmod(major1, 16.0));  // exact
    for (int major = static_cast<int>(std::ceil(low)); major <= static_cast<int>(high); ++major) {
        const double steps = std::abs(major - major1);
        const auto minor =
            on_screen(minor1 + minor_step * line_offset(steps, rise, run), minor_extent);
        if (!minor) {
            continue;
        }
        const int step_in_dash = ((major - first_phase) * major_step % 16 + 16) % 16;
        plot(x_major ? major : *minor, x_major ? *minor : major, step_in_dash);
    }
}

void walk_far_circle(double cx, double cy, double r, int width, int height,
                     const PixelPlot& plot) {
    const double last = last_octant_row(r);
    // The octants that step a row at a time, met by each row of the screen...
    for (int y = 0; y < height; ++y) {
        const double b = std::abs(y - cy);
        if (b <= last) {
            const double x = octant_column(r, b);
            for (const double column : {cx - x, cx + x}) {
                if (const auto on = on_screen(column, width)) {
                    plot(*on, y);
                }
            }
        }
    }
    // ...and those that step a column at a time, met by each column.
    for (int x = 0; x < width; ++x) {
        const double a = std::abs(x - cx);
        if (a <= last) {
            const double y = octant_column(r, a);
            for (const double row : {cy - y, cy + y}) {
                if (const auto on = on_screen(row, height)) {
                    plot(x, *on);
                }
            }
        }
    }
}

void walk_far_disc(double cx, double cy, double r, int width, int height, const SpanFill& fill) {
    const double last = last_octant_row(r);
    for (int y = 0; y < height; ++y) {
        const double b = std::abs(y - cy);
        if (b > r) {
            continue;
        }
        // A row of the first octant spans to x(b); any other row is one that
        // the octant stepping by columns reaches, up to its widest column
        // there: the largest j <= last with x(j) >= b, j^2 + b (b - 1) < r^2.
        const double half = b <= last ? octant_column(r, b)
                                      : std::min(last, largest_below_square((r - b) * (r + b) + b));
        fill(y, clamped(cx - half, width), clamped(cx + half, width));
    }
}

}  // namespace platform::detail
