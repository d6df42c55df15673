// The end of a run: the outcome, the scores, the record and the results
// screen's wait for the player's answer.
#pragma once

#include "model/game_records.h"

void end_run(Player& player, RecordTable& records, const ScreenInfo& screen,
             const GameSettings& settings, RunState& run);
