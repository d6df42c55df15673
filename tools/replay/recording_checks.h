// The replay of a recording against the checks it carries: each digest the
// game hands over is compared with the recording's at the same frame of
// play, and the game's end with the recording's end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/internal/script.h"

namespace replay {

// Called at the first difference with the frame of play it names (that of
// the recording's first check or end the game does not meet) and why;
// does not return.
using DifferenceHandler = void (*)(std::int64_t frame, const std::string& why);

// From now on the game's checks go to be compared with `marks` (the
// recording's checks and end, in order).
void compare_checks(std::vector<platform::script::Mark> marks, DifferenceHandler on_difference);

// Whether the recording carried any check or end to compare with.
bool has_checks();

}  // namespace replay
