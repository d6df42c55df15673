// When the window back end presents, and the present itself.
//
// The game never asks for a frame to be shown. The waits copy the rows
// changed since the last present onto the window about every 10 ms and
// handle the window's events as they arrive; a long wait wakes up every
// 10 ms besides, so the window stays responsive however long it lasts.
// A present is the painter's and a picture sink's work (painter.h,
// picture_sink.h); this file decides when, counts it for the benchmarks
// and keeps the running mean of what a present costs.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <SDL.h>

#include "platform/backend.h"
#include "platform/internal/window_internal.h"
#include "platform/sdl/display.h"
#include "platform/sdl/events.h"
#include "platform/sdl/painter.h"
#include "platform/sdl/picture_sink.h"

namespace platform::sdl {

// The picture is sent about every 10 ms, right after a frame is drawn: at
// the start of the first wait from the moment it is due on. Each present
// is due 10 ms after the last one was, or 5 ms after it was made when that
// is later: with a frame every 4 ms presents come 8 and 12 ms apart by
// turns. A frame that may have read a pointer move (a motion came since
// the last present) is shown at the start of its wait once 5 ms have
// passed, so that what the player did shows within the frame that read it
// plus the present. Inside a wait a present goes only when the wait goes
// on for a while after the due moment (a frame loop's next wait comes
// sooner), and when the present, taking as long as presents have been
// taking, still ends before the wait does, so that a frame loop keeps its
// period. A wait too short ever to hold a present sends it at its start,
// once 10 ms have passed since the last one. A reading sends it once 20 ms
// have passed without one while the program polls (reads the pointer
// again with no wait since).
constexpr Nanoseconds present_period_ns = 10 * ns_per_ms;
constexpr Nanoseconds present_soonest_ns = 5 * ns_per_ms;
constexpr Nanoseconds present_overdue_ns = 20 * ns_per_ms;
constexpr Nanoseconds present_margin_ns = 500'000;
// A wait that goes on at least this long after the due moment presents
// inside it.
constexpr Nanoseconds present_inside_wait_ns = 5 * ns_per_ms;

struct Presents {
    Nanoseconds last_present = 0;
    Nanoseconds next_due = 0;
    Nanoseconds cost = ns_per_ms;  // running mean of the time a present takes
    Painter painter;
    PictureSinkHandle sink;
    detail::PresentReport last_report;  // for the benchmarks
    detail::PresentTotals totals;
};

// The schedule's rules, apart so that they can be tried without a display.
// Whether a present is due at the start of a wait from `now` to `deadline`.
bool due_at_start(const Presents& presents, const EventWatch& watch, Nanoseconds now,
                  Nanoseconds deadline);
// When a present falls due inside such a wait, where the wait goes on for
// a while after the due moment and the present fits, or the overdue
// moment; else the deadline.
Nanoseconds present_inside(const Presents& presents, Nanoseconds now, Nanoseconds deadline);
// A present made from `started` to `ended`: when the last one was made,
// what presents cost, and when the next is due.
void note_present(Presents& presents, Nanoseconds started, Nanoseconds ended);

// The sink for the window: its own shared-memory picture where it can have
// one, else SDL's window surface; null when there is neither.
PictureSinkHandle make_picture_sink(SDL_Window* window);

// Whether anything is to be shown.
bool has_changes(const Display& display);

// Shows what changed (everything when the window's picture is damaged);
// true when a sink was asked to, false when there was nothing to send.
bool present(Presents& presents, Display& display);

// What a reading does first: the events, and a present overdue while the
// game polls.
void service(Presents& presents, EventWatch& watch, Display& display);

// A wait of the game: sleeps until the deadline, presenting when one is
// due and handling the window's events as they come.
void wait_with_window(Presents& presents, EventWatch& watch, Display& display,
                      Nanoseconds deadline);

}  // namespace platform::sdl
