// The front page: title, mode choice, cursor switch, thumbnails of the best
// scores; left with a mouse button below the green line or with Esc.
#pragma once

#include "model/game_records.h"

void title_screen(Player& player, const ScreenInfo& screen, const RecordTable& records, GameSettings& settings);
