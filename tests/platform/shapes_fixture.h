// The shape calls the shape tests draw with: a line, an outlined or filled
// box (Line or box, kinds 0, 1 and 2, solid) and a whole circle, all white
// unless told otherwise.
#pragma once

#include <cstdint>

#include "platform/screen_fixture.h"

namespace loopchase_test {

inline constexpr float whole_circle = 6.2831859f;

inline void line(float x1, float y1, float x2, float y2, std::uint32_t colour = white) {
    platform::draw_line_or_box(x1, y1, x2, y2, colour, 0, 0xFFFF);
}

inline void outline_box(float x1, float y1, float x2, float y2, std::uint32_t colour = white) {
    platform::draw_line_or_box(x1, y1, x2, y2, colour, 1, 0xFFFF);
}

inline void filled_box(float x1, float y1, float x2, float y2, std::uint32_t colour = white) {
    platform::draw_line_or_box(x1, y1, x2, y2, colour, 2, 0xFFFF);
}

inline void circle(float x, float y, float radius, std::int8_t fill, std::uint32_t colour = white) {
    platform::draw_circle(x, y, radius, colour, 0.0f, 0.0f, whole_circle, fill, 0);
}

}  // namespace loopchase_test
