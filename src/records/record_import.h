// Records brought in from elsewhere (the browser's import of the files a
// player downloaded or copied from the desktop), taken mode by mode where
// they beat the kept ones, read by the game's own loaders.
#pragma once

#include <cstdint>

namespace records {

// Takes the records laid out in `folder` as the game keeps them ("high.dat"
// and "high0.bmp" .. "high2.bmp") into the working directory's. A mode takes
// the imported score only where it is above the kept one, and the imported
// picture with it only when the game's picture loader accepts it; a score
// taken without such a picture removes the kept picture, which showed
// another game. Score and picture are written as a save writes them, under
// the record file's lock. Returns the modes taken, bit `mode` for each.
std::uint32_t import_records(const char* folder);

// Has the next load_records import the records of `folder` first (once),
// for a program entry that learns of the import before the screen opens.
void import_at_next_load(const char* folder);
// The import asked for, if any; called by load_records.
void take_import_asked_for();

}  // namespace records
