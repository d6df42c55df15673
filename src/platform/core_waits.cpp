// The two waits, the same on every back end.
#include <algorithm>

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
    recording::wait_until(previous.deadline, length);
}

void wait_interruptible(int milliseconds) {
    if (milliseconds < interruptible_from_ms) {
        wait_uninterruptible(milliseconds);
        return;
    }
    for (int remaining = milliseconds; remaining > 0; remaining -= interruptible_step_ms) {
        backend::pump_events();
        if (recording::key_stroke(core::take_key_stroke())) {
            return;
        }
        wait_uninterruptible(std::min(remaining, interruptible_step_ms));
    }
}

}  // namespace platform
