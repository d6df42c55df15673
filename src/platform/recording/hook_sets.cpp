// The pass-through, and which hooks are in use.
#include "platform/recording/hook_sets.h"

namespace platform::recording {
namespace {

MouseReading pass_mouse_reading(const MouseReading& from_back_end) { return from_back_end; }
bool pass_key_down(int, bool from_back_end) { return from_back_end; }
bool pass_key_stroke(bool from_back_end) { return from_back_end; }
double pass_clock_seconds(double from_back_end) { return from_back_end; }
bool pass_set_mouse(int, int) { return true; }
// One sleep for each wait: the first call, with done at 0, gives the whole deadline, and the next
// gives nothing, which ends the wait.
std::optional<Nanoseconds> pass_sleep_until(Nanoseconds deadline, int done) {
    return done == 0 ? std::optional(deadline) : std::nullopt;
}
void pass_waited(Nanoseconds) {}
void pass_finish() {}

// Holds only an address, so a set passed to use must outlive its time in use.
const Hooks* in_use = &pass_through;

}  // namespace

const Hooks pass_through{pass_mouse_reading, pass_key_down,    pass_key_stroke, pass_clock_seconds,
                         pass_set_mouse,     pass_sleep_until, pass_waited,     pass_finish};

const Hooks& hooks() { return *in_use; }

void use(const Hooks& chosen) { in_use = &chosen; }

// Compared by address, so a set that is not in use can be stopped without disturbing another;
// start_recorder does this before its hooks are chosen.
void stop_using(const Hooks& stopped) {
    if (in_use == &stopped) {
        in_use = &pass_through;
    }
}

}  // namespace platform::recording
