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
// tells the core of a press of Back as a press and stroke of Esc.
PadLevels poll_gamepad();

// The latest levels read, without reading again.
const PadLevels& latest_pad_levels();

}  // namespace platform::sdl
