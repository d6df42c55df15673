// The window's events and when they are looked at. A reading handles the
// events that arrived since they were last looked at, unless that was less
// than a millisecond ago; a reading of the pointer made again with no wait
// since (a loop polling the mouse) first sleeps on the display for up to a
// millisecond, so that such a loop does not take a whole core.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <cstdint>

#include "platform/backend.h"
#include "platform/sdl/display.h"

namespace platform::sdl {

// A wait with nothing else due looks at the events this often.
constexpr Nanoseconds event_period_ns = 10 * ns_per_ms;
// Events looked at less than this long ago are not looked at again.
constexpr Nanoseconds events_fresh_ns = ns_per_ms;
// How long a repeated reading sleeps at most, waiting for the display.
constexpr Nanoseconds repeated_reading_sleep_ns = ns_per_ms;
// SDL's own event pump also settles things by time (a focus change is
// confirmed a moment after it arrives): it runs every sdl_pump_period_ns
// for sdl_pump_busy_ns after it last had events to handle, and every
// sdl_pump_quiet_period_ns while the display stays quiet.
constexpr Nanoseconds sdl_pump_period_ns = 100 * ns_per_ms;
constexpr Nanoseconds sdl_pump_busy_ns = 500 * ns_per_ms;
constexpr Nanoseconds sdl_pump_quiet_period_ns = 1000 * ns_per_ms;

// Where set_mouse sent the pointer, until a motion event says it is there.
struct SentPointer {
    bool on_its_way = false;
    int window_x = 0;
    int window_y = 0;
};

struct EventWatch {
    Nanoseconds last_pump = 0;  // SDL's event pump last ran
    Nanoseconds last_busy_pump = 0;  // and last had events to handle
    Nanoseconds known_at = 0;   // pumped, or the display found quiet
    // SDL's pumps so far: SDL's pointer, focus and window size change only
    // in them (and where the back end itself moves or sizes things).
    std::uint64_t pumps = 0;
    bool pointer_read_since_wait = false;
    bool polling = false;  // the pointer was read again since the last wait
    bool pointer_moved = false;  // a motion came since the last present
    SentPointer sent_pointer;
};

// When SDL's own pump is due while the display is quiet.
Nanoseconds next_housekeeping(const EventWatch& watch);

// Handles every pending event of the window.
void pump_events(EventWatch& watch, Display& display);
// For a reading: the events that arrived since they were last looked at,
// unless that was less than events_fresh_ns ago.
void catch_up_events(EventWatch& watch, Display& display);
// Sleeps until `wake`, or less when something arrives, handling it;
// returns the time it was done at.
Nanoseconds sleep_for_events(EventWatch& watch, Display& display, Nanoseconds wake);
// A reading made again with no wait since: the display is given up to
// repeated_reading_sleep_ns to say something first.
void await_repeated_reading(EventWatch& watch, Display& display);

// A reading of the pointer: true when it comes again with no wait since
// (the game is polling, as the release waits do). Keys are not counted: a
// watched recording looks at Esc around every reading and wait of the game.
bool note_pointer_reading(EventWatch& watch);
// A wait begins: the game is not polling.
void note_wait(EventWatch& watch);

}  // namespace platform::sdl
