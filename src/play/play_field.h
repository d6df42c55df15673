// The moving pictures of a run: each erases its previous picture in black
// and draws the new one.
#pragma once

#include <cstdint>

#include "model/game_records.h"

void draw_chasers(const ChaserArray& chasers, const RunState& run);
void draw_marker(const Player& player);
void draw_cursor_marker(const Player& player, std::uint32_t colour);
