#include "rate_limit.h"

namespace board {

namespace {
constexpr std::int64_t minute_ms = 60'000;
// Past this many addresses those without a submission in the last minute
// are forgotten.
constexpr std::size_t addresses_kept = 100'000;
}  // namespace

int RateLimit::retry_after(const std::string& address, std::int64_t now_ms) {
    const std::lock_guard lock(mutex_);
    if (recent_.size() >= addresses_kept) {
        std::erase_if(recent_, [&](const auto& entry) { return entry.second.back() <= now_ms - minute_ms; });
    }
    std::deque<std::int64_t>& times = recent_[address];
    while (!times.empty() && times.front() <= now_ms - minute_ms) {
        times.pop_front();
    }
    if (static_cast<int>(times.size()) >= per_minute_) {
        const std::int64_t wait_ms = times.front() + minute_ms - now_ms;
        return static_cast<int>((wait_ms + 999) / 1000);
    }
    times.push_back(now_ms);
    return 0;
}

}  // namespace board
