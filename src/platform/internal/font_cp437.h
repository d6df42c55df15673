// The 8 x 8 character set of the text grid, in code page 437 order.
#pragma once

#include <cstdint>

namespace platform::detail {

// Row by row from the top; bit 7 of a row is the leftmost pixel.
extern const std::uint8_t font_cp437[256][8];

}  // namespace platform::detail
