/*
 * Copies one platform mouse reading into the caller's three variables, with no change or check.
 */
#include "play/mouse_reading.h"

#include "platform/platform.h"

void read_mouse(std::int32_t& mouse_x, std::int32_t& mouse_y, std::int32_t& buttons) {
    const platform::MouseReading reading = platform::read_mouse();
    mouse_x = reading.x;
    mouse_y = reading.y;
    buttons = reading.buttons;
}
