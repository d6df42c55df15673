// The system's monotonic clock.
#include "platform/internal/system_clock.h"

#include <time.h>

#include <cerrno>

namespace platform::detail {
namespace {
// Reads the monotonic clock as a single nanosecond count and sleeps until a moment on that same
// count.
constexpr std::int64_t ns_per_second = 1'000'000'000;
}  // namespace

std::int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * ns_per_second + now.tv_nsec;
}

void sleep_until_ns(std::int64_t wake) {
    timespec at{};
    at.tv_sec = static_cast<time_t>(wake / ns_per_second);
    at.tv_nsec = static_cast<long>(wake % ns_per_second);
    // A signal can end the sleep early; the target is absolute, so sleeping again does not
    // lengthen the wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

}  // namespace platform::detail
