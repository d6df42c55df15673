// The clocks of the independent bench programs (peer_window.cpp,
// input_latency.cpp), read straight from the system: they share nothing
// with the game or its platform, not even bench/clocks.h.
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <cstdint>

namespace bench::own {

inline std::int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Sleeps until the monotonic clock reads `deadline`.
inline void sleep_until(std::int64_t deadline) {
    const timespec t{static_cast<time_t>(deadline / 1'000'000'000), static_cast<long>(deadline % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0) {
    }
}

// The process's CPU time, user and system.
inline std::int64_t cpu_ns() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(t.tv_usec) * 1000;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

}  // namespace bench::own
