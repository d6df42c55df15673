// Submissions per address and minute.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace board {

class RateLimit {
public:
    explicit RateLimit(int per_minute) : per_minute_(per_minute) {}
    // 0 when one more submission from the address is allowed at now_s
    // (and it is counted); else the seconds until the next one is.
    int retry_after(const std::string& address, std::int64_t now_s);

private:
    struct Window {
        std::int64_t minute = 0;
        int count = 0;
    };
    const int per_minute_;
    std::mutex mutex_;
    std::unordered_map<std::string, Window> windows_;
};

}  // namespace board
