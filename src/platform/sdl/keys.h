// Keys of the window back end: SDL's scan codes as PC scan codes, the
// key-stroke rule and the full-screen switch.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <SDL.h>

namespace platform::sdl {

// Whether a key press sets the key-stroke register.
bool registers_stroke(const SDL_Keysym& key);

// Alt+Enter switches between the window and full screen.
bool is_full_screen_switch(const SDL_Keysym& key);

// Tells the core's press rule of a key pressed, by its PC scan code.
void note_pc_key_press(const SDL_Keysym& key);

// True while a key with this PC scan code is held.
bool is_pc_key_held(int scan_code);

}  // namespace platform::sdl
