// The window back end's gamepad: SDL's game controller API, opened only when
// its subsystem starts cleanly (a game with none, or with no subsystem, plays
// as before). Its levels feed the back end's pointer and Esc, under the core.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include "platform/sdl/gamepad_map.h"

namespace platform::sdl {

// Starts the game controller subsystem after the video one; a failure is
// no error, the game then has no gamepad.
void start_gamepads();

// Reads the gamepad (opening the first one attached when none is open), and
// tells the core once of each press of A, B or X as a press of its mouse
// button and of Back as a press and stroke of Esc: a press seen rising
// between two readings, or begun and ended between them.
PadLevels poll_gamepad();

// Whether a reading of the gamepad may now give anything but rest with no
// press: a controller is open, or a device came since the list was looked
// at.
bool gamepad_may_have_news();

// The latest levels read, without reading again.
const PadLevels& latest_pad_levels();

// The presses the latest reading told the core, as a mask: 1 A, 2 B, 4 X,
// 8 Back.
int latest_pad_presses();

}  // namespace platform::sdl
