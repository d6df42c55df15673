// The clock and the waits of the browser back end. The game's waits block;
// here a wait hands the thread back to the page until its deadline
// (Asyncify unwinds the game's stack and winds it up again), so that the
// page draws, takes events and saves the records meanwhile.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/backend.h"

namespace platform {
namespace {

// The page's sleep (web_runtime.js): returns to the page and comes back at
// the deadline, on performance.now()'s clock, or a little after it.
EM_JS(void, web_sleep_until, (double deadline_ms), {
    Asyncify.handleSleep(function(wake_up) { Module.loopchaseSleepUntil(deadline_ms, wake_up); });
});

// Measuring: the page may keep the time every wait ended at (the browser
// benchmark's frame period).
EM_JS(void, web_wait_ended, (), {
    if (Module.loopchaseWaitEnds) Module.loopchaseWaitEnds.push(performance.now());
});

Nanoseconds page_clock_ns() {
    return static_cast<Nanoseconds>(std::llround(emscripten_get_now() * 1.0e6));
}

}  // namespace

namespace backend {

Nanoseconds now_ns() {
    static Nanoseconds latest = 0;
    latest = std::max(latest, page_clock_ns());
    return latest;
}

// Seconds since the epoch, read once from the wall clock and carried on by
// the monotonic clock.
double clock_seconds() {
    struct Anchor {
        double epoch_seconds;
        Nanoseconds monotonic;
    };
    static const Anchor anchor{
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(),
        now_ns()};
    return anchor.epoch_seconds + static_cast<double>(now_ns() - anchor.monotonic) / 1.0e9;
}

WaitPacing wait_pacing() { return WaitPacing::from_previous_deadline; }

void wait_until(Nanoseconds deadline) {
    while (now_ns() < deadline) {
        web_sleep_until(static_cast<double>(deadline) / 1.0e6);
    }
    web_wait_ended();
}

}  // namespace backend
}  // namespace platform
