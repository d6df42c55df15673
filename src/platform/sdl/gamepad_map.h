// What a gamepad means to the window back end, without SDL: the left stick
// is the pointer's offset from the screen's centre (full tilt is 240 pixels,
// the marker's top speed) past a dead zone, A/B/X are the left, right and
// middle mouse buttons, Back is Esc; and which of the mouse and the gamepad
// gives the pointer's position.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

namespace platform::sdl {

// A stick axis reads -32768 to 32767; within this distance of rest it reads
// as at rest (about 12 % of its travel).
constexpr int stick_dead_zone = 4000;
constexpr int stick_full_tilt = 32767;
// The offset of a stick at full tilt, in screen pixels.
constexpr int stick_reach = 240;

// The levels of a gamepad at one reading.
struct PadLevels {
    int stick_x = 0;  // SDL's axis values, right and down positive
    int stick_y = 0;
    bool a = false;
    bool b = false;
    bool x = false;
    bool back = false;
};

// An axis as a pixel offset: 0 within the dead zone, then rising evenly to
// stick_reach at full tilt, the sign of the axis.
int stick_offset(int axis);

// The screen position of an axis: the centre plus its offset, clamped to the
// screen's size.
int stick_position(int axis, int centre, int size);

// The pad's buttons as the pointer's mask: 1 left (A), 2 right (B),
// 4 middle (X).
int pad_buttons(const PadLevels& pad);

// The stick out of its dead zone, or a button held.
bool pad_engaged(const PadLevels& pad);

// Which input gives the pointer's position: the gamepad once it is moved or
// pressed, the mouse again once it moves.
struct InputChoice {
    bool pad_drives = false;
    PadLevels last_pad;
    bool mouse_known = false;
    int mouse_x = 0;
    int mouse_y = 0;
};

// Follows one reading of both inputs (the mouse in window pixels).
void follow_inputs(InputChoice& choice, const PadLevels& pad, int mouse_x, int mouse_y);

}  // namespace platform::sdl
