// The contract between the platform's shared core and a back end.
//
// The game sees only platform/platform.h. Behind it, the core (drawing,
// text, images, BMP files, the random generator, and the rules of input and
// waiting) is the same for every back end; a back end (the SDL window, the
// headless one of the tests and the replay program, the browser) provides
// only what touches the outside world, through the functions of
// platform::backend below. Exactly one back end is linked into a program.
//
// What the core does on top of a back end, once for all of them:
// - open_screen makes the frame buffer, then calls backend::open_display.
// - read_mouse and is_key_down start with backend::service(), then read
//   backend::read_pointer() or backend::key_held(); a wait of 0 ms is
//   backend::service() alone. Both readings are written once, in
//   core_input.cpp: a rule about what the game reads (a press shorter than
//   the time between two readings, a recording of the input the game
//   received) is added there, for every back end at once.
// - The press rule: a button or key that a back end reports pressed through
//   core::button_pressed() or core::key_pressed() reads as held at the next
//   reading of it, whatever its level then, when that reading comes within
//   core::press_kept_ns (about one pass of the title page's loop); later
//   readings give the level. A press shorter than the time between two
//   readings of a polling loop is so seen once, and a press that no loop
//   read in time is forgotten, as is every key press whose key stroke an
//   interruptible wait has taken (the stroke has done that key's work). A
//   back end that reports no presses (the headless one) reads levels alone.
//   A recording takes the readings with the presses in them.
// - wait_uninterruptible(n): a deadline n ms on (see WaitPacing), then
//   backend::wait_until(deadline).
// - wait_interruptible(n): below 100 ms the plain wait; otherwise, before each
//   step of 50 ms, backend::pump_events() and, when a key stroke is
//   registered, the register is cleared and the wait ends.
// - The key-stroke register: set by core::register_key_stroke(), which a
//   back end calls for every key that core::registers_stroke() names and for
//   the window's close box; only an interruptible wait clears it.
// - set_mouse: backend::move_pointer (which services first); when the
//   pointer had to be sent, the readings return the position set until the
//   back end reports through core::pointer_arrived() that the pointer got
//   there, for at most 250 ms.
// - The Clock is the back end's clock_seconds(); the random generator is the
//   core's.
// - Recording and watching (platform/recording/, asked for by the program
//   entry) stand between these readings and the game, and around the waits'
//   backend::wait_until: one set of hooks (platform/internal/recording.h),
//   chosen once at start, takes every reading and says where each sleep of
//   a wait ends (the core calls backend::wait_until itself); without them
//   it is the pass-through.
//
// A back end keeps to these rules:
// - It presents the frame buffer on its own: the game never asks for a
//   frame. It reads the rows changed since its last present from
//   detail::screen().changed_rows (any_row_changed says whether there is
//   one), and in each the blocks of columns changed from changed_blocks,
//   and calls core::rows_presented() once it has shown them. When it
//   presents (inside wait_until and service, or on a callback of its own,
//   such as a browser's animation frame) is its own choice; about every
//   10 ms is what the game expects.
// - Its functions are called on the game's one thread and never call back
//   into the game. It reaches the core only through core:: below and the
//   core's private headers: the frame buffer and its colours
//   (internal/screen.h), the system clock and sleep (internal/system_clock.h),
//   for the headless back end the input timeline (internal/timeline.h) and
//   the BMP encoder (internal/bmp.h); the window back end serves the
//   benchmarks' measuring hooks besides (internal/window_internal.h).
// - It needs no SDL and no POSIX beyond what it chooses itself: the browser
//   back end sleeps in wait_until by yielding (emscripten_sleep) and
//   presents from its animation-frame callback.
// - now_ns() never goes back. wait_until(deadline) returns once now_ns()
//   reads `deadline` or later, handling the display's events meanwhile as
//   it needs (a browser back end yields to the page here).
//
// A virtual clock: the headless back end advances its clock only in
// wait_until (to exactly the deadline) and in read_pointer (the timeline's
// reading cost, timeline::reading_cost_ns). It says WaitPacing::from_now, so that every wait of n ms
// advances its clock by exactly n ms whatever the readings before it cost.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <cstdint>

#include "platform/internal/screen.h"
#include "platform/platform.h"

namespace platform {

using Nanoseconds = std::int64_t;
constexpr Nanoseconds ns_per_ms = 1'000'000;

namespace backend {

// Display -------------------------------------------------------------------

// Makes the frame buffer (detail::screen(), already sized) visible, as a full
// screen when asked and possible. Called by open_screen, again on every
// later open_screen. A back end that cannot show anything may end the
// program here, with a message.
void open_display(int width, int height, bool full_screen);

// What a reading does first: the display's pending events, and a present
// when none has been made for a while. Nothing when no display is open.
void service();

// The display's pending events only: key strokes, the close box, exposure.
void pump_events();

// Clock and sleep -----------------------------------------------------------

// A monotonic clock, in nanoseconds from an origin of the back end's own.
Nanoseconds now_ns();

// The Clock of the platform: seconds as float64 (the wall clock's seconds,
// or the seed given to a virtual clock, plus the time since).
double clock_seconds();

enum class WaitPacing : std::uint8_t {
    // A wait ends at a deadline counted from where the previous wait ended,
    // as long as that is still ahead, else from now: a frame loop keeps its
    // period whatever the drawing and presents in between cost.
    from_previous_deadline,
    // Every wait is counted from now.
    from_now,
};
WaitPacing wait_pacing();

// Returns once now_ns() >= deadline; presents and handles events meanwhile.
void wait_until(Nanoseconds deadline);

// Pointer and keys ----------------------------------------------------------

struct Pointer {
    bool active = false;        // the display has the keyboard focus
    bool inside = false;        // the pointer is over the picture's window
    bool has_position = false;  // x and y hold a screen position
    int x = 0;                  // screen pixels, clamped to the screen
    int y = 0;
    int buttons = 0;            // 1 left, 2 right, 4 middle, added
};
Pointer read_pointer();

enum class PointerMove : std::uint8_t {
    not_moved,      // no display, no focus, or no picture
    already_there,  // the pointer was at the position already
    sent,           // on its way; core::pointer_arrived() tells when it is there
};
struct PointerMoveResult {
    PointerMove outcome = PointerMove::not_moved;
    int x = 0;  // the screen position clamped, for sent
    int y = 0;
};
// Shows or hides the system pointer (visibility 0 hides), sets its
// confinement (-1 keeps it), and moves it to the screen position (x, y)
// clamped to the screen.
PointerMoveResult move_pointer(int x, int y, int visibility, int confinement);

// True while the key with this PC scan code (set 1, the low byte for keys
// with an E0 prefix) is held.
bool key_held(int scan_code);

}  // namespace backend

// What the core offers back ends -------------------------------------------

namespace core {

// A key on a PC keyboard: scan code of set 1, extended for an E0 prefix.
struct PcKey {
    int code = 0;
    bool extended = false;
};

// Whether a press of the key sets the key-stroke register: every key of a PC
// keyboard's typing block (Esc, Enter, Backspace and Tab among them), the
// cursor keys, the function keys and the keypad; never a modifier, a lock
// key, the system keys or Print Screen. A back end that knows the keyboard
// layout registers, besides, every other key that types a character in it.
bool registers_stroke(PcKey key);

void register_key_stroke();

// A button (1 left, 2 right, 4 middle) or a key (PC scan code, the low byte
// for keys with an E0 prefix) went down: the next reading of it says held.
void button_pressed(int button);
void key_pressed(int scan_code);

// The pointer reached the position set_mouse sent it to.
void pointer_arrived();

// The changed rows have been shown.
void rows_presented();

// The register, the pointer rule and the wait deadline as at program start
// (the headless back end's reset).
void reset_input_and_waits();

}  // namespace core
}  // namespace platform
