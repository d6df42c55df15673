// A new best score written to "high.dat" with its picture of the screen.
#pragma once

#include <cstdint>

#include "model/game_records.h"

void save_record(std::uint8_t mode, const RecordTable& records, const ScreenInfo& screen);
