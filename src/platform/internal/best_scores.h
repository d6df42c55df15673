// The best scores a game finds in its record file at start, which a
// recording carries so that the game plays the same wherever it is played
// again: read where a game is recorded, put back where a recording is
// replayed or watched.
//
// The record file is the game's "high.dat" in the working directory: each
// mode's best score an int32, little-endian, at the byte offsets 0, 384 and
// 896, bytes beyond the end of the file counting as zero.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include "platform/internal/script.h"

namespace platform {

using script::BestScores;

// The scores the game would load from the record file now: 0 for each one
// that cannot be read, all 0 when there is no readable file.
BestScores read_best_scores();

// Makes the record file hold `best` before the game starts, as the game
// itself would have written them (each score that is not 0 alone at its
// offset), only where there is no record file: one that is there is never
// written. When the one there holds other scores, or none can be made, one
// line on standard error, beginning with `program`, says that the game may
// play differently from the recorded one. Nothing for no scores.
void put_best_scores(const std::optional<BestScores>& best, const char* program);

}  // namespace platform
