// Measuring hooks of the window back end, for its benchmarks. Only files of
// src/platform and the window benchmarks include this; the game never does.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <cstdint>

namespace platform::detail {

// What one present did.
struct PresentReport {
    // The whole call. On X11 with shared memory the X server copies the
    // picture after it returns, never waited for; elsewhere the call waits
    // for the display's answer.
    std::int64_t nanoseconds = 0;
    int rows = 0;                  // screen rows painted onto the window surface
    // Rectangles sent (on X11 with shared memory, those the one put is
    // clipped to); 0 when nothing was sent.
    int rectangles = 0;
    bool whole_window = false;     // the whole window was sent, as after an exposure
};

// Handles the window's events and presents what has changed at once,
// whatever the schedule of the waits says. Nothing without an open window.
PresentReport present_now();

// Presents made and screen rows painted since the program started.
struct PresentTotals {
    std::int64_t presents = 0;
    std::int64_t rows = 0;
};
PresentTotals present_totals();

}  // namespace platform::detail
