// A recording's checks against the game's: each digest the game hands over
// is compared with the recording's at the same frame of play, and the
// game's end with the recording's end. The replay program and the watcher
// both stop at the first difference.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/internal/script.h"

namespace platform::checks {

struct Difference {
    std::int64_t frame = 0;  // that of the recording's first check or end the game does not meet
    std::string why;
};

class Comparison {
public:
    Comparison() = default;
    // The recording's checks and end, in order.
    explicit Comparison(std::vector<script::Mark> marks) : marks_(std::move(marks)) {}

    // The game's check or end, as it hands it over: the first difference,
    // or none. A check the recording does not hold (a script with fewer) is
    // not compared; nor is an end when the recording holds none.
    std::optional<Difference> take(const script::Mark& handed);
    bool empty() const { return marks_.empty(); }

private:
    std::optional<Difference> take_check(const script::Mark& check);
    std::optional<Difference> take_end(const script::Mark& end);

    std::vector<script::Mark> marks_;
    std::size_t next_ = 0;
};

}  // namespace platform::checks
