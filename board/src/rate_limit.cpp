#include "rate_limit.h"

namespace board {

namespace {
// Past this many addresses the windows of earlier minutes are dropped.
constexpr std::size_t addresses_kept = 100'000;
}

int RateLimit::retry_after(const std::string& address, std::int64_t now_s) {
    const std::int64_t minute = now_s / 60;
    const std::lock_guard lock(mutex_);
    if (windows_.size() >= addresses_kept) {
        std::erase_if(windows_, [&](const auto& entry) { return entry.second.minute != minute; });
    }
    Window& window = windows_[address];
    if (window.minute != minute) {
        window = {minute, 0};
    }
    if (window.count >= per_minute_) {
        return static_cast<int>((minute + 1) * 60 - now_s);
    }
    ++window.count;
    return 0;
}

}  // namespace board
