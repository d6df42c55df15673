// Drawing on the frame buffer and on images: the part of the platform that
// both back ends share.
#include "platform/internal/screen.h"

#include "platform/backend.h"
#include "platform/internal/recording.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/internal/far_shapes.h"

namespace platform {
namespace detail {

namespace {
// At namespace scope rather than inside screen(), so that the many calls of
// a frame pass no initialisation guard. Nothing reaches it before main.
Screen the_screen;
}  // namespace

Screen& screen() { return the_screen; }

}  // namespace detail

void core::rows_presented() { detail::mark_no_row_changed(detail::screen()); }

using detail::Screen;

namespace {

// With use_current_colour set, the colour passed in is ignored and the screen's foreground, last
// set by set_colour or open_screen, is used.
std::uint32_t chosen_colour(std::uint32_t colour, std::uint32_t flags) {
    return (flags & use_current_colour) != 0 ? detail::screen().foreground : colour;
}

// Pixels off the screen are dropped here, so the line and circle walks can pass coordinates that
// lie outside it.
void put_screen_pixel(Screen& s, int x, int y, std::uint16_t pixel) {
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) {
        return;
    }
    detail::write_pixel(s, x, y, pixel);
}

// Fills columns x_from to x_to of one row, both included, after cutting them to the screen. Ends
// given the wrong way round draw nothing, so callers pass the left one first.
void fill_screen_span(Screen& s, int y, int x_from, int x_to, std::uint16_t pixel) {
    if (y < 0 || y >= s.height) {
        return;
    }
    x_from = std::max(x_from, 0);
    x_to = std::min(x_to, s.width - 1);
    if (x_from > x_to) {
        return;
    }
    auto row = s.pixels.begin() + static_cast<std::ptrdiff_t>(y) * s.width;
    const auto first = row + x_from;
    const auto last = row + x_to + 1;
    if (std::find_if(first, last, [pixel](std::uint16_t p) { return p != pixel; }) == last) {
        return;  // already so: the row is unchanged
    }
    std::fill(first, last, pixel);
    // The marked range leaves out its end, unlike x_to, hence the + 1.
    detail::mark_columns_changed(s, y, x_from, x_to + 1);
}

// Bresenham between two whole pixels, both included, with a 16-pixel dash
// pattern whose bit 15 belongs to the first pixel.
void draw_pixel_line(Screen& s, int x1, int y1, int x2, int y2, std::uint16_t pixel,
                     std::uint16_t style) {
    // Widened before subtracting, as the distance between two ints may not fit in an int.
    const long long dx = std::llabs(static_cast<long long>(x2) - x1);
    const long long dy = -std::llabs(static_cast<long long>(y2) - y1);
    const int step_x = x1 < x2 ? 1 : -1;
    const int step_y = y1 < y2 ? 1 : -1;
    long long error = dx + dy;
    int x = x1;
    int y = y1;
    unsigned dash = 15;
    for (;;) {
        if (((style >> dash) & 1u) != 0) {
            put_screen_pixel(s, x, y, pixel);
        }
        // Adding 15 modulo 16 steps one bit down and wraps: 15 goes to 14, and 0 goes back to 15.
        dash = (dash + 15) % 16;
        if (x == x2 && y == y2) {
            return;
        }
        // Both tests use the same doubled error, taken before either step, so one turn can move on
        // both axes. From (0,0) to (3,1), dx is 3, dy is -1 and the error starts at 2; the pixels
        // are (0,0), (1,0), (2,1) and (3,1).
        const long long twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += step_x;
        }
        if (twice <= dx) {
            error += dx;
            y += step_y;
        }
    }
}

// A horizontal or vertical line from `from` to `to` (either way round, both
// included) at `across` on the other axis, with the dash pattern starting at
// `from`. Only the part on the screen is walked, so the ends may lie anywhere.
void draw_straight_line(Screen& s, bool horizontal, int across, int from, int to,
                        std::uint16_t pixel, std::uint16_t style) {
    const int length = horizontal ? s.width : s.height;
    const int breadth = horizontal ? s.height : s.width;
    if (across < 0 || across >= breadth) {
        return;
    }
    const int step = from <= to ? 1 : -1;
    // The ends are cut to the screen in the direction of the walk, so first is still the end
    // nearer to `from`. A line wholly off the screen leaves first beyond last and is dropped by
    // the next test.
    const int first = step > 0 ? std::max(from, 0) : std::min(from, length - 1);
    const int last = step > 0 ? std::min(to, length - 1) : std::max(to, 0);
    if (step > 0 ? first > last : first < last) {
        return;
    }
    for (int position = first;; position += step) {
        // Counted from the uncut `from`, so cutting does not shift the dashes: a line from -5
        // starts at position 0 with along = 5 and tests bit 10. Multiplying by step keeps the
        // distance positive when walking backwards.
        const long long along = (static_cast<long long>(position) - from) * step;
        const unsigned dash = 15u - static_cast<unsigned>(along % 16);
        if (((style >> dash) & 1u) != 0) {
            put_screen_pixel(s, horizontal ? position : across, horizontal ? across : position,
                             pixel);
        }
        if (position == last) {
            return;
        }
    }
}

// A slanted line: walked pixel by pixel from its first end when both ends are
// near enough; one reaching farther out is walked only where it crosses the
// screen, with the pixels a walk from the first end would give (to within
// double precision for ends beyond about 2^25).
void draw_slanted_line(Screen& s, double x1, double y1, double x2, double y2,
                       std::uint16_t pixel, std::uint16_t style) {
    // Bounds the plain walk, which also visits pixels off the screen, to about two million steps,
    // and keeps the casts below within int.
    constexpr double near = 1 << 20;
    if (std::abs(x1) <= near && std::abs(y1) <= near && std::abs(x2) <= near &&
        std::abs(y2) <= near) {
        draw_pixel_line(s, static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
                        static_cast<int>(y2), pixel, style);
        return;
    }
    detail::walk_far_line(x1, y1, x2, y2, s.width, s.height, [&](int x, int y, int step) {
        // The shift needs step to be a place in the 16-pixel pattern, 0 to 15, with 0 testing bit
        // 15.
        if (((style >> (15 - step)) & 1u) != 0) {
            put_screen_pixel(s, x, y, pixel);
        }
    });
}

// Radii up to this are walked step by step around the whole circle.
constexpr double midpoint_walk_limit = 1 << 20;

// The integer midpoint walk around (cx, cy), one octant mirrored into all eight.
void draw_midpoint_circle(Screen& s, int cx, int cy, int r, std::uint16_t pixel, bool filled) {
    // The walk starts at the rightmost point (r, 0) and goes up in y until it passes the diagonal.
    // A negative decision keeps x; otherwise x drops by one. For r = 3 the decision starts at -2
    // and the points are (3,0), (3,1) and (2,2).
    int x = r;
    int y = 0;
    int decision = 1 - r;
    while (y <= x) {
        // Each step gives four rows when filled: two at distance y with half width x, and two at
        // distance x with half width y. Rows and pixels may come up more than once, as at y = 0,
        // which is harmless because the same value is written again.
        if (filled) {
            fill_screen_span(s, cy + y, cx - x, cx + x, pixel);
            fill_screen_span(s, cy - y, cx - x, cx + x, pixel);
            fill_screen_span(s, cy + x, cx - y, cx + y, pixel);
            fill_screen_span(s, cy - x, cx - y, cx + y, pixel);
        } else {
            put_screen_pixel(s, cx + x, cy + y, pixel);
            put_screen_pixel(s, cx - x, cy + y, pixel);
            put_screen_pixel(s, cx + x, cy - y, pixel);
            put_screen_pixel(s, cx - x, cy - y, pixel);
            put_screen_pixel(s, cx + y, cy + x, pixel);
            put_screen_pixel(s, cx - y, cy + x, pixel);
            put_screen_pixel(s, cx + y, cy - x, pixel);
            put_screen_pixel(s, cx - y, cy - x, pixel);
        }
        ++y;
        // y has already been raised here, and in the other branch x is lowered before the sum too;
        // both formulas rely on the new values.
        if (decision < 0) {
            decision += 2 * y + 1;
        } else {
            --x;
            decision += 2 * (y - x) + 1;
        }
    }
}

// A circle too big to walk around: only the screen's rows and columns are
// looked at.
void draw_far_circle(Screen& s, double cx, double cy, double r, std::uint16_t pixel,
                     bool filled) {
    if (filled) {
        detail::walk_far_disc(cx, cy, r, s.width, s.height, [&](int y, int from, int to) {
            fill_screen_span(s, y, from, to, pixel);
        });
    } else {
        detail::walk_far_circle(cx, cy, r, s.width, s.height,
                                [&](int x, int y) { put_screen_pixel(s, x, y, pixel); });
    }
}

}  // namespace

bool open_screen(int width, int height, int bits_per_pixel, int pages, bool full_screen,
                 int refresh_rate) {
    (void)pages;
    (void)refresh_rate;
    // A refused mode returns before anything is touched, so a screen opened earlier stays as it
    // was.
    if (width < 1 || height < 1 || width > 4096 || height > 4096 || bits_per_pixel != 16) {
        return false;
    }
    Screen& s = detail::screen();
    s.width = width;
    s.height = height;
    // Every pixel starts at 0, which is black; opening again with another size throws the old
    // picture away.
    s.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    detail::size_changes(s);
    s.foreground = 0xFFFFFFFFu;
    s.background = 0xFF000000u;
    s.text_row = 1;
    s.text_column = 1;
    s.open = true;
    // Full screen is used only when it is asked for and starts_in_window() does not overrule it.
    backend::open_display(width, height, full_screen && !detail::starts_in_window());
    return true;
}

void set_colour(std::uint32_t foreground, std::uint32_t background, std::uint32_t flags) {
    Screen& s = detail::screen();
    s.foreground = foreground;
    // With keep_background the background argument is ignored and clear_screen goes on using the
    // earlier one.
    if ((flags & keep_background) == 0) {
        s.background = background;
    }
}

void clear_screen() {
    Screen& s = detail::screen();
    if (!s.open) {
        return;
    }
    const std::uint16_t pixel = detail::to_565(s.background);
    if (pixel == 0) {
        // Black, as always in the game: one byte fill, many times faster.
        std::memset(s.pixels.data(), 0, s.pixels.size() * sizeof s.pixels[0]);
    } else {
        std::fill(s.pixels.begin(), s.pixels.end(), pixel);
    }
    detail::mark_all_rows_changed(s);
}

void set_pixel(float x, float y, std::uint32_t colour, std::uint32_t flags) {
    Screen& s = detail::screen();
    const int px = detail::pixel_on_axis(x, s.width);
    const int py = detail::pixel_on_axis(y, s.height);
    // A negative result from pixel_on_axis stands for a position with no pixel, so the write below
    // gets indices that passed this test.
    if (!s.open || px < 0 || py < 0) {
        return;
    }
    detail::write_pixel(s, px, py, detail::to_565(chosen_colour(colour, flags)));
}

void set_pixel(ImageBuffer target, float x, float y, std::uint32_t colour, std::uint32_t flags) {
    if (target == nullptr) {
        return;
    }
    const int px = detail::pixel_on_axis(x, target->width);
    const int py = detail::pixel_on_axis(y, target->height);
    if (px < 0 || py < 0) {
        return;
    }
    // Images are stored row by row, so the index is y * width + x. With use_current_colour the
    // colour still comes from the screen's foreground, even though the target is an image.
    target->pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(target->width) +
                   static_cast<std::size_t>(px)] = detail::to_565(chosen_colour(colour, flags));
}

std::int32_t read_pixel(float x, float y) {
    const Screen& s = detail::screen();
    const int px = detail::pixel_on_axis(x, s.width);
    const int py = detail::pixel_on_axis(y, s.height);
    if (!s.open || px < 0 || py < 0) {
        // The answer when the screen is not open or the position has no pixel. Otherwise the
        // stored 16-bit pixel is widened, so the low bits of a colour lost on writing do not come
        // back.
        return -1;
    }
    return static_cast<std::int32_t>(detail::widen_565(
        s.pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(s.width) + static_cast<std::size_t>(px)]));
}

void draw_line_or_box(float x1, float y1, float x2, float y2, std::uint32_t colour, int kind,
                      std::uint16_t style, std::uint32_t flags) {
    Screen& s = detail::screen();
    const auto ax = detail::rounded_position(x1);
    const auto ay = detail::rounded_position(y1);
    const auto bx = detail::rounded_position(x2);
    const auto by = detail::rounded_position(y2);
    // A coordinate without a rounded position comes back empty, and then the whole shape is
    // dropped.
    if (!s.open || !ax || !ay || !bx || !by) {
        return;
    }
    const std::uint16_t pixel = detail::to_565(chosen_colour(colour, flags));
    // Only a line that differs on both axes is slanted. Ends that fall on one pixel go on to the
    // horizontal case and draw that pixel, if the style's bit 15 is set.
    if (kind == 0 && *ax != *bx && *ay != *by) {
        draw_slanted_line(s, *ax, *ay, *bx, *by, pixel, style);
        return;
    }
    // Straight lines and boxes only walk what is on the screen, so far ends
    // can be brought near it.
    const int near_ax = detail::near_screen(*ax, s.width);
    const int near_ay = detail::near_screen(*ay, s.height);
    const int near_bx = detail::near_screen(*bx, s.width);
    const int near_by = detail::near_screen(*by, s.height);
    // Sorted for the boxes only. The straight lines of kind 0 use the unsorted ends, because their
    // dash pattern has to start at the first one.
    const int left = std::min(near_ax, near_bx);
    const int right = std::max(near_ax, near_bx);
    const int top = std::min(near_ay, near_by);
    const int bottom = std::max(near_ay, near_by);
    switch (kind) {
        case 0:
            if (*ay == *by) {
                draw_straight_line(s, true, near_ay, near_ax, near_bx, pixel, style);
            } else {
                draw_straight_line(s, false, near_ax, near_ay, near_by, pixel, style);
            }
            break;
        case 1:
            // The outline runs round the box: top to the right, right side down, bottom to the
            // left, left side up. Each side starts the dash pattern afresh, and the corners belong
            // to two sides.
            draw_straight_line(s, true, top, left, right, pixel, style);
            draw_straight_line(s, false, right, top, bottom, pixel, style);
            draw_straight_line(s, true, bottom, right, left, pixel, style);
            draw_straight_line(s, false, left, bottom, top, pixel, style);
            break;
        case 2:
            // Rows are cut to the screen before the loop, so a box reaching far above or below
            // costs no extra turns; the columns are cut in fill_screen_span. The style plays no
            // part in a filled box.
            for (int y = std::max(top, 0); y <= std::min(bottom, s.height - 1); ++y) {
                fill_screen_span(s, y, left, right, pixel);
            }
            break;
        default:
            break;
    }
}

void draw_circle(float centre_x, float centre_y, float radius, std::uint32_t colour, float aspect,
                 float start_angle, float end_angle, std::int8_t fill, std::uint32_t flags) {
    (void)aspect;
    (void)start_angle;
    (void)end_angle;
    Screen& s = detail::screen();
    const auto cx = detail::rounded_position(centre_x);
    const auto cy = detail::rounded_position(centre_y);
    const auto r = detail::rounded_position(radius);
    // A radius that rounds to zero or is negative draws nothing, not even the centre pixel.
    if (!s.open || !cx || !cy || !r || !(*r > 0.0)) {
        return;
    }
    const std::uint16_t pixel = detail::to_565(chosen_colour(colour, flags));
    const bool filled = fill != 0;
    // Small circles take the integer walk. Its centre is under 1e9 and its radius at most 2^20, so
    // the sums of the two stay within int.
    if (*r > midpoint_walk_limit) {
        draw_far_circle(s, *cx, *cy, *r, pixel, filled);
    } else if (std::abs(*cx) < 1.0e9 && std::abs(*cy) < 1.0e9) {
        // (Any farther, a circle this small cannot reach the screen.)
        draw_midpoint_circle(s, static_cast<int>(*cx), static_cast<int>(*cy),
                             static_cast<int>(*r), pixel, filled);
    }
}

void blit_image(float x, float y, ImageBuffer image) {
    Screen& s = detail::screen();
    const auto left = detail::nearest_pixel(x);
    const auto top = detail::nearest_pixel(y);
    if (!s.open || image == nullptr || image->bits_per_pixel != 16 || !left || !top) {
        return;
    }
    // The visible columns, counted within the image and with x_to left out. A 32-pixel-wide image
    // at left = -10 uses columns 10 to 31, which land on screen columns 0 to 21; at left = 630 on
    // a screen 640 wide it uses columns 0 to 9.
    const int x_from = std::max(0, -*left);
    const int x_to = std::min(image->width, s.width - *left);
    for (int row = std::max(0, -*top); row < image->height && *top + row < s.height; ++row) {
        if (x_from >= x_to) {
            break;
        }
        const std::uint16_t* source =
            image->pixels.data() + static_cast<std::size_t>(row) * image->width;
        std::uint16_t* target_row =
            s.pixels.data() + static_cast<std::size_t>(*top + row) * s.width;
        for (int column = x_from; column < x_to; ++column) {
            // Pixels are combined by exclusive or: drawing the same image again at the same place
            // restores what was there, provided nothing changed between, and image pixels of 0
            // leave the screen as it is.
            target_row[*left + column] ^= source[column];
        }
        detail::mark_columns_changed(s, *top + row, *left + x_from, *left + x_to);
    }
}

// The caller owns the image and gives it back through destroy_image. Null comes back when no
// screen is open or a side is outside 1 to 16384, so the result has to be tested; set_pixel and
// blit_image do nothing with a null image.
ImageBuffer create_image(int width, int height, std::uint32_t fill_colour) {
    const Screen& s = detail::screen();
    if (!s.open || width < 1 || height < 1 || width > 16384 || height > 16384) {
        return nullptr;
    }
    auto* image = new Image;
    image->width = width;
    image->height = height;
    image->pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                         detail::to_565(fill_colour));
    return image;
}

// Deleting null does nothing, so a failed create_image needs no special case here. Every copy of
// the pointer is invalid afterwards.
void destroy_image(ImageBuffer image) { delete image; }

}  // namespace platform
