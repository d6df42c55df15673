// The 8 x 8 character set of the text grid, in code page 437 order.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <cstdint>

namespace platform::detail {

// Row by row from the top; bit 7 of a row is the leftmost pixel.
extern const std::uint8_t font_cp437[256][8];

}  // namespace platform::detail
