// The input of a replay script on its virtual clock: the clock, the events
// still to come, and what the events so far have made of the input. The
// headless back end plays its events on one, the watcher plays a script on
// one, and the recorder keeps one as the mirror of what it has written.
//
// The clock starts at 0 and moves only when its owner advances it: a wait by
// its length, a mouse reading by reading_cost_ns. After every advance each
// event due by then (its time at or before the clock) applies, in order.
//
// Input before any event: the pointer at (0, 0), no button, no key down, no
// key stroke registered.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/backend.h"
#include "platform/internal/script.h"

namespace platform::timeline {

// What one mouse reading costs on the virtual clock: 0.01 ms.
constexpr Nanoseconds reading_cost_ns = 10'000;

// The keys a script holds down, by PC scan code.
constexpr int key_count = 128;

struct Input {
    bool away = false;  // the pointer is outside the window
    int x = 0;
    int y = 0;
    int buttons = 0;
    std::array<bool, key_count> key_down{};
    bool stroke = false;  // a key stroke registered and not yet taken
};

// Gives the events one at a time, in order; false when there are no more.
using EventSource = bool (*)(script::Event& event);

// Told of each shot as it applies.
using ShotTaker = void (*)(const script::Event& event);

struct Timeline {
    Nanoseconds now_ns = 0;
    std::uint64_t moment = 1;  // a count of the clock's advances
    Input input;
    std::vector<script::Event> events;  // still to come from `next` on
    std::size_t next = 0;
    EventSource source = nullptr;  // after `events`, when set
    script::Event lookahead;       // the source's next event, not yet due
    bool has_lookahead = false;
    ShotTaker take_shot = nullptr;  // shots change nothing without one
};

// The events to come are these, or the source's; those already due apply
// at once.
void load_events(Timeline& timeline, std::vector<script::Event> events);
void set_event_source(Timeline& timeline, EventSource source);

// Whether any event is still to come.
bool has_pending(Timeline& timeline);

// The clock moves on by `length`; then the events due apply.
void advance(Timeline& timeline, Nanoseconds length);

// One event applied now: to the input, a shot to the shot taker.
void apply(Timeline& timeline, const script::Event& event);

// What read_mouse gives for the input.
MouseReading mouse_reading(const Input& input);

bool key_held(const Input& input, int scan_code);

// True, clearing it, when a key stroke was registered.
bool take_stroke(Input& input);

// Clamps a position to the open screen; false, leaving it, when no screen
// is open.
bool clamp_to_screen(int& x, int& y);

// set_mouse on the input: the pointer goes there, clamped to the screen;
// false, leaving it, while it is away or no screen is open.
bool move_pointer(Input& input, int x, int y);

}  // namespace platform::timeline
