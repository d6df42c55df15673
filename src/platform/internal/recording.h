// Recording and watching, where the core's readings and waits meet them.
//
// Both keep the replay program's virtual clock beside the back end: every
// wait advances it by its length, every mouse reading by 0.01 ms, nothing
// else does. The input a replay script gives at each virtual moment is
// kept as a ScriptedInput.
//
// Recording: the game receives the back end's readings; whenever one
// differs from what the script written so far gives at that virtual moment,
// the event that makes it so is written, at that moment. Between two
// advances of the clock every reading of a replay sees the same input, so a
// change of a key or of the key-stroke register that the game has already
// read at this moment is held back to the next one: the game then receives
// the script's value, and the recording replays exactly.
//
// Watching: the game receives the script's input at the virtual moment,
// the back end still sleeps and presents for real; the player's Esc ends
// the program.
//
// Without either, every hook passes the back end's value through.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <array>
#include <cstdint>

#include "platform/backend.h"
#include "platform/internal/headless.h"

namespace platform {

// The input of a replay script at the virtual moment `now_ns`, as the
// headless back end would hold it, and what the game has read of it since
// the clock last advanced.
struct ScriptedInput {
    Nanoseconds now_ns = 0;
    bool away = false;
    int x = 0;
    int y = 0;
    int buttons = 0;
    std::array<bool, 128> key_down{};
    bool stroke = false;
    // A count of the clock's advances; the moment a key or the register was
    // last read, in it.
    std::uint64_t moment = 1;
    std::array<std::uint64_t, 128> key_read_at{};
    std::uint64_t stroke_read_at = 0;
};

// An event of a script applied to the input, as the headless back end
// applies it (shots do nothing here).
void apply_event(ScriptedInput& input, const headless::Event& event);

// What read_mouse gives for the input.
MouseReading scripted_reading(const ScriptedInput& input);

// set_mouse on the input: the pointer goes there, clamped to the game's
// screen, unless it is away.
void move_scripted_pointer(ScriptedInput& input, int x, int y);

namespace recording {

// Whether recording or watching is on (every hook below is a pass-through
// otherwise).
bool on();
bool watching();

// The hooks of the core, given the back end's value, return the game's.
MouseReading mouse_reading(const MouseReading& from_back_end);
bool key_down(int scan_code, bool from_back_end);
bool key_stroke(bool from_back_end);
double clock_seconds(double from_back_end);

// Watching: the script has the pointer, set_mouse moves only its pointer.
void set_mouse(int x, int y);

// A wait of `length` ending at `deadline` of the back end's clock.
void wait_until(Nanoseconds deadline, Nanoseconds length);

// Writes what is left of the recording and stops it.
void finish();

}  // namespace recording

namespace detail {
// Whether the program entry asked for a window instead of the full screen.
bool starts_in_window();
}  // namespace detail
}  // namespace platform
