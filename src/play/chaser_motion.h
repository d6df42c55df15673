// The swarm: pursuit every frame, and the scatter the left button asks for.
#pragma once

#include "model/game_records.h"

void move_chasers(const Player& player, ChaserArray& chasers, const RunState& run);
void scatter_chasers(const Player& player, ChaserArray& chasers, const RunState& run);
