// The clocks the benchmarks read: monotonic wall time, the process's CPU time
// (user and system), and a sleep toward an absolute monotonic time.
#pragma once

#include <sys/resource.h>

#include <cstdint>

#include "platform/internal/system_clock.h"

namespace bench {

// The platform's own monotonic clock and sleep.
using platform::detail::monotonic_ns;
using platform::detail::sleep_until_ns;

inline std::int64_t cpu_ns() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(t.tv_usec) * 1000;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

}  // namespace bench
