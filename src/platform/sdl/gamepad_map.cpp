/*
 * Turns stick and button levels into pointer offsets and a button mask, and picks the driving
 * device by comparing each reading with the last.
 */
#include "platform/sdl/gamepad_map.h"

#include <algorithm>

namespace platform::sdl {

int stick_offset(int axis) {
    // The cap takes -32768, one past full tilt in size, to exactly -stick_reach.
    const int distance = std::min(axis < 0 ? -axis : axis, stick_full_tilt);
    if (distance <= stick_dead_zone) {
        return 0;
    }
    const int span = stick_full_tilt - stick_dead_zone;
    // Adding half the span rounds to the nearest pixel: 4059 still gives 0, 4060 gives 1.
    const int pixels = ((distance - stick_dead_zone) * stick_reach + span / 2) / span;
    return axis < 0 ? -pixels : pixels;
}

int stick_position(int axis, int centre, int size) {
    return std::clamp(centre + stick_offset(axis), 0, size - 1);
}

int pad_buttons(const PadLevels& pad) {
    return (pad.a ? 1 : 0) + (pad.b ? 2 : 0) + (pad.x ? 4 : 0);
}

bool pad_engaged(const PadLevels& pad) {
    return stick_offset(pad.stick_x) != 0 || stick_offset(pad.stick_y) != 0 ||
           pad_buttons(pad) != 0 || pad.back;
}

namespace {

// Sticks compare as pixel offsets, so jitter too small to shift the pointer is no movement.
bool same_levels(const PadLevels& p, const PadLevels& q) {
    return stick_offset(p.stick_x) == stick_offset(q.stick_x) &&
           stick_offset(p.stick_y) == stick_offset(q.stick_y) && p.a == q.a && p.b == q.b &&
           p.x == q.x && p.back == q.back;
}

}  // namespace

void follow_inputs(InputChoice& choice, const PadLevels& pad, int mouse_x, int mouse_y) {
    const bool mouse_moved =
        choice.mouse_known && (mouse_x != choice.mouse_x || mouse_y != choice.mouse_y);
    // Letting go is a change but not engaged, and a stick held still is no change: neither takes
    // the pointer from the mouse.
    const bool pad_moved = !same_levels(pad, choice.last_pad) && pad_engaged(pad);
    if (pad_moved) {
        choice.pad_drives = true;
    } else if (mouse_moved) {
        choice.pad_drives = false;
    }
    choice.last_pad = pad;
    choice.mouse_known = true;
    choice.mouse_x = mouse_x;
    choice.mouse_y = mouse_y;
}

}  // namespace platform::sdl
