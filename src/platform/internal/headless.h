// Control of the headless back end: an in-memory screen, and a replay
// script's timeline (platform/internal/timeline.h) for its clock and input,
// which tests and the replay program give as a queue of timed events.
//
// Clock: 0 at reset. A wait of n ms advances it by n ms; every mouse reading
// advances it by the timeline's reading cost; nothing else does. Clock reads
// seed + the virtual seconds elapsed.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <cstdint>
#include <vector>

#include "platform/internal/script.h"
#include "platform/internal/timeline.h"

namespace platform::headless {

// Back to the state of program start: clock 0 (reading `clock_seed`), no
// events, default input, the screen closed, no limit.
void reset(double clock_seed = 0.0);

// Replaces the pending events; those already due are applied at once.
void load_events(std::vector<script::Event> events);

// Takes the pending events one at a time from `source` instead, so that a
// long script need not be held in memory; the source gives them in order
// and returns false when there are no more.
void set_event_source(timeline::EventSource source);

// Called once when the clock first passes `limit_ns` (the replay program ends
// the game there; a test may throw from it).
using LimitHandler = void (*)();
void set_limit(std::int64_t limit_ns, LimitHandler handler);

// Called after each shot event with whether its picture was written.
using ShotObserver = void (*)(const script::Event& event, bool written);
void set_shot_observer(ShotObserver observer);

std::int64_t now_ns();

// Direct input for tests, applied at once as an event of the same kind would be.
void apply(const script::Event& event);

// The frame buffer: width x height 5-6-5 pixels, row-major; empty before the
// screen is opened.
int screen_width();
int screen_height();
const std::uint16_t* screen_pixels();
std::uint16_t screen_pixel(int x, int y);

// Writes the screen as it is now as a 24-bit BMP, by the rules of
// platform::replace_file (a regular file or a new name only); false when it
// cannot.
bool write_screenshot(const char* file_name);

}  // namespace platform::headless
