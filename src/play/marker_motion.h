// The marker, steered like a joystick by the pointer's offset from the
// screen centre.
#pragma once

#include "model/game_records.h"

void move_marker(Player& player, const ScreenInfo& screen);
