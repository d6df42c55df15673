// The clocks the benchmarks read: monotonic wall time, the process's CPU time
// (user and system), and a sleep toward an absolute monotonic time.
#pragma once

#include <cstdint>

#include "bench/own_clock.h"
#include "platform/internal/system_clock.h"

namespace bench {

// The platform's own monotonic clock and sleep.
using platform::detail::monotonic_ns;
using platform::detail::sleep_until_ns;

// The process's CPU time, as the independent programs read it.
using own::cpu_ns;

}  // namespace bench
