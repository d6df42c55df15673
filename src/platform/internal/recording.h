// Recording and watching, where the core's readings and waits meet them.
//
// Between the back end's readings and waits and the game stands one set of
// hooks, chosen once, when the program entry starts recording or watching:
//
// - the pass-through (neither): every value as the back end gives it;
// - the recorder: the game receives the back end's readings; whenever one
//   differs from what the script written so far gives at that virtual
//   moment, the event that makes it so is written, at that moment. Between
//   two advances of the clock every reading of a replay sees the same
//   input, so a change of a key or of the key-stroke register that the game
//   has already read at this moment is held back to the next one: the game
//   then receives the script's value, and the recording replays exactly;
// - the watcher: the game receives the script's input at the virtual
//   moment, the back end still sleeps and presents for real; the player's
//   Esc ends the program.
//
// The recorder and the watcher keep the replay program's virtual clock
// beside the back end's, on a timeline (platform/internal/timeline.h):
// every wait advances it by its length, every mouse reading by the
// timeline's reading cost, nothing else does.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <optional>

#include "platform/backend.h"

namespace platform {

namespace recording {

// Each hook is given the back end's value and returns the game's.
struct Hooks {
    MouseReading (*mouse_reading)(const MouseReading& from_back_end);
    bool (*key_down)(int scan_code, bool from_back_end);
    bool (*key_stroke)(bool from_back_end);
    double (*clock_seconds)(double from_back_end);
    // set_mouse; false when the back end's pointer is to stay as it is (the
    // script has the pointer).
    bool (*set_mouse)(int x, int y);
    // A wait ending at `deadline` of the back end's clock is made of sleeps
    // in backend::wait_until, which the core makes itself: the end of the
    // next one, `done` sleeps into the wait, or none when it is over.
    std::optional<Nanoseconds> (*sleep_until)(Nanoseconds deadline, int done);
    // The wait, `length` long, is over.
    void (*waited)(Nanoseconds length);
    // Writes what is left of a recording and stops it.
    void (*finish)();
};

// The hooks in use: the pass-through until recording or watching starts.
const Hooks& hooks();

}  // namespace recording

namespace detail {
// Whether the program entry asked for a window instead of the full screen.
bool starts_in_window();
// A recording is being watched (the window's title says so).
bool watching();
}  // namespace detail
}  // namespace platform
