// The system's monotonic clock, read by the window back end and by the
// benchmarks.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <cstdint>

namespace platform::detail {

// Nanoseconds of CLOCK_MONOTONIC.
std::int64_t monotonic_ns();

// Sleeps until CLOCK_MONOTONIC reads `wake` or later, through signals.
void sleep_until_ns(std::int64_t wake);

}  // namespace platform::detail
