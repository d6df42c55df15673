// What the browser back end's files share with each other.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

namespace platform::web {

// Starts following the page's mouse, pointer lock, key, focus and
// visibility events (once; later calls do nothing).
void listen_to_input();

// The touch screen (web_touch.cpp): its canvas and its control buttons.
void listen_to_touch();

// What a touch does to the pointer and the keys, for web_touch.cpp.
// The finger at a position of the page's viewport (CSS pixels): the pointer
// there, clamped to the screen; from then on set mouse moves the pointer at
// once, as under the pointer lock.
void touch_pointer_at(double client_x, double client_y);
// The finger lifted: the pointer back at the screen's centre.
void touch_pointer_to_centre();
// The mouse buttons the touch controls hold (1 left, 2 right, 4 middle).
void touch_buttons(int held);
// A key of the touch controls, by its PC scan code, pressed and released
// at once: seen by the next reading of it (the core's press rule), and a
// key stroke.
void touch_key_tap(int scan_code);

// The gamepad (web_gamepad.cpp) at one reading: the stick's offset in
// screen pixels, the mouse buttons it holds, Back (Esc), and whether it was
// moved or pressed since the last reading that took it over (`take`).
// Presses reach the core's rule.
struct PadReading {
    int offset_x = 0;
    int offset_y = 0;
    int buttons = 0;
    bool back = false;
    bool took_over = false;
};
PadReading read_gamepad(bool take);

}  // namespace platform::web
