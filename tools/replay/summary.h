// What a whole game reached, for programs that check recordings: its length
// and, for each mode it played, the best score it would save.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "model/game_records.h"
#include "play/run_loop.h"

namespace replay {

struct Summary {
    std::int64_t frames = 0;                 // frames of runs played
    std::array<bool, mode_count> played{};          // a run of the mode was played
    std::array<std::int32_t, mode_count> best{};    // highest streak best of its runs
};

// Takes in one frame of a run.
void note_frame(Summary& summary, const FrameView& frame);

// The summary's lines, "KEY VALUE" each: time_ms (the virtual clock when
// the game ended, whole ms), frames, then escape, survival and maxrun with
// the mode's best score, each only for a mode that was played. False when
// the lines could not all be written.
bool write_summary(const Summary& summary, std::int64_t end_ns, std::FILE* file);

}  // namespace replay
