// The one mouse reading of the game, shared by the marker's step, the
// results screen and the title screen.
#pragma once

#include <cstdint>

// The mouse position and buttons; -1 in all three when there is no reading.
void read_mouse(std::int32_t& mouse_x, std::int32_t& mouse_y, std::int32_t& buttons);
