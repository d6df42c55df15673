// The two waits, the same on every back end.
#include <algorithm>

#include "platform/backend.h"
#include "platform/internal/core.h"

namespace platform {
namespace {

constexpr int interruptible_from_ms = 100;
constexpr int interruptible_step_ms = 50;

struct WaitState {
    bool has_deadline = false;
    Nanoseconds deadline = 0;  // where the last wait ended
};

WaitState& waits() {
    static WaitState the_waits;
    return the_waits;
}

// Counted from the previous deadline while that is still ahead, so that a
// frame loop keeps its period; from now otherwise, and always on a back end
// that paces from now.
Nanoseconds next_deadline(const WaitState& state, Nanoseconds now, Nanoseconds length) {
    if (backend::wait_pacing() == backend::WaitPacing::from_previous_deadline &&
        state.has_deadline && state.deadline + length > now) {
        return state.deadline + length;
    }
    return now + length;
}

}  // namespace

namespace core {
void forget_wait_deadline() { waits() = WaitState{}; }
}  // namespace core

void wait_uninterruptible(int milliseconds) {
    if (milliseconds <= 0) {
        backend::service();
        return;
    }
    WaitState& state = waits();
    const Nanoseconds length = static_cast<Nanoseconds>(milliseconds) * ns_per_ms;
    state.deadline = next_deadline(state, backend::now_ns(), length);
    state.has_deadline = true;
    backend::wait_until(state.deadline);
}

void wait_interruptible(int milliseconds) {
    if (milliseconds < interruptible_from_ms) {
        wait_uninterruptible(milliseconds);
        return;
    }
    for (int remaining = milliseconds; remaining > 0; remaining -= interruptible_step_ms) {
        backend::pump_events();
        if (core::take_key_stroke()) {
            return;
        }
        wait_uninterruptible(std::min(remaining, interruptible_step_ms));
    }
}

}  // namespace platform
