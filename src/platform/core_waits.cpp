// The two waits, the same on every back end.
#include <algorithm>
#include <optional>

#include "platform/backend.h"
#include "platform/internal/core.h"
#include "platform/internal/recording.h"

namespace platform {
namespace {

constexpr int interruptible_from_ms = 100;
constexpr int interruptible_step_ms = 50;

core::WaitDeadline& previous_wait() {
    static core::WaitDeadline the_previous;
    return the_previous;
}

// The back end sleeps through the wait in the steps the hooks ask for. The
// sleep is called here, directly: a browser's sleep unwinds the stack, and
// only direct calls are made able to.
void sleep_through(Nanoseconds deadline, Nanoseconds length) {
    const recording::Hooks& hooks = recording::hooks();
    for (int done = 0;; ++done) {
        const std::optional<Nanoseconds> until = hooks.sleep_until(deadline, done);
        if (!until.has_value()) {
            break;
        }
        backend::wait_until(*until);
    }
    hooks.waited(length);
}

}  // namespace

namespace core {

Nanoseconds next_wait_deadline(const WaitDeadline& previous, Nanoseconds now,
                               Nanoseconds length, backend::WaitPacing pacing) {
    if (pacing == backend::WaitPacing::from_previous_deadline && previous.has_deadline &&
        previous.deadline + length > now) {
        return previous.deadline + length;
    }
    return now + length;
}

void forget_wait_deadline() { previous_wait() = WaitDeadline{}; }

}  // namespace core

void wait_uninterruptible(int milliseconds) {
    if (milliseconds <= 0) {
        backend::service();
        return;
    }
    core::WaitDeadline& previous = previous_wait();
    const Nanoseconds length = static_cast<Nanoseconds>(milliseconds) * ns_per_ms;
    previous.deadline =
        core::next_wait_deadline(previous, backend::now_ns(), length, backend::wait_pacing());
    previous.has_deadline = true;
    sleep_through(previous.deadline, length);
}

void wait_interruptible(int milliseconds) {
    if (milliseconds < interruptible_from_ms) {
        wait_uninterruptible(milliseconds);
        return;
    }
    for (int remaining = milliseconds; remaining > 0; remaining -= interruptible_step_ms) {
        backend::pump_events();
        if (recording::hooks().key_stroke(core::take_key_stroke())) {
            core::forget_key_presses();
            return;
        }
        wait_uninterruptible(std::min(remaining, interruptible_step_ms));
    }
}

}  // namespace platform
