// What the platform core's own files share with each other, beside the
// contract of backend.h.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include "platform/backend.h"

namespace platform::core {

// Where the previous wait ended, when there was one.
struct WaitDeadline {
    bool has_deadline = false;
    Nanoseconds deadline = 0;
};

// The deadline of a wait of `length` beginning at `now`: from the previous
// deadline while that is still ahead and the back end paces that way, else
// from now.
Nanoseconds next_wait_deadline(const WaitDeadline& previous, Nanoseconds now,
                               Nanoseconds length, backend::WaitPacing pacing);

// The position set_mouse sent the pointer to, given by the readings until
// the pointer arrives there or `until` passes.
struct PendingPointer {
    bool active = false;
    int x = 0;
    int y = 0;
    Nanoseconds until = 0;
};

// What read_mouse returns for the pointer as the back end reads it and the
// pending position: nothing without the focus, nor when the pointer is
// outside and no position is pending.
MouseReading mouse_reading(const backend::Pointer& pointer, const PendingPointer& pending);

// A reading of the mouse with the buttons pressed since the last reading
// added; no reading stays no reading.
MouseReading with_presses(const MouseReading& reading, int pressed_buttons);

// True, clearing the register, when a key stroke was registered.
bool take_key_stroke();

// How long a press reported by a back end still reads as held at the next
// reading of it: about one pass of the slowest polling loop (the title
// page's, 20 ms and its drawing), so that a press that begins and ends
// between two readings of such a loop is seen, and an older one is not.
constexpr Nanoseconds press_kept_ns = 25 * ns_per_ms;

// Whether a press reported at `pressed_at` still reads as held at `now`.
bool press_still_counts(Nanoseconds pressed_at, Nanoseconds now);

// A wait has taken the key stroke: the keys pressed until now have done
// their work, and none of them reads as held for its press any more.
void forget_key_presses();

// No wait has ended yet.
void forget_wait_deadline();

}  // namespace platform::core
