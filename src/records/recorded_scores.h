// The best scores a recording carries: the ones the recorded game found in
// "high.dat" at its start, which shape its play (a new best score brings the
// pause of its save). They are read where a game is recorded and put back
// where a recording is replayed or watched.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/game_records.h"

namespace records {

using BestScores = std::array<std::int32_t, mode_count>;

// The scores the game would load from "high.dat" now, without making the
// file: 0 for each one that cannot be read, all 0 without a readable file.
BestScores read_best_scores();

enum class PutScores : std::uint8_t {
    written,       // "high.dat" was not there and now holds these
    already_held,  // it was there with these already
    kept_other,    // it was there, or another game saved into it first: kept as it is
    not_made,      // it could not be made
    not_given,     // it was made but could not be written
};

// Makes "high.dat" hold `best` before the game starts, as the game itself
// would have written them (each score that is not 0 alone at its offset),
// only where no score is stored: where there is no such file. It holds the
// record file's lock as a save does and looks again under it, so that a
// game that saved into the new file in between keeps its score.
PutScores put_recorded_best_scores(const BestScores& best);

// The line that says the game may play differently from the recorded one,
// without its program's name and newline; empty when all is as recorded.
std::string note_on_recorded_scores(PutScores outcome, const BestScores& best);

}  // namespace records
