// Submissions per address and minute: at most so many in any 60 seconds.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace board {

class RateLimit {
public:
    explicit RateLimit(int per_minute) : per_minute_(per_minute) {}
    // 0 when one more submission from the address is allowed at now_ms
    // (and it is counted); else the whole seconds until one is.
    int retry_after(const std::string& address, std::int64_t now_ms);

private:
    const int per_minute_;
    std::mutex mutex_;
    // The times of each address's submissions of the last minute.
    std::unordered_map<std::string, std::deque<std::int64_t>> recent_;
};

}  // namespace board
