// A new best score written to "high.dat" with its picture of the screen.
#pragma once

#include <cstdint>

#include "model/game_records.h"

// Writes best[mode] into "high.dat" (that value alone), draws a quarter-size
// picture of the screen into thumbnail[mode], saves it as "high<mode>.bmp",
// and prints "saving.." and "press button to continue" at the current text
// position in the current colour. Neither file is written unless best[mode]
// is above the score "high.dat" holds at that moment (another game may have
// saved meanwhile); a file that cannot be written is skipped silently; the
// thumbnail in memory shows the new picture in any case.
void save_record(std::uint8_t mode, const RecordTable& records, const ScreenInfo& screen);

namespace records {

// One channel of a thumbnail pixel from the sum of that channel over a block
// of 2 x 2 screen pixels: the sum x 0.25 to the nearest integer, halves to the
// even neighbour, kept as its low 8 bits.
std::uint8_t average_of_block(std::int32_t channel_sum);

}  // namespace records
