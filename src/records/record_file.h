// The record file "high.dat" and the thumbnails, loaded at start-up.
#pragma once

#include "model/game_records.h"

void load_records(RecordTable& records);
