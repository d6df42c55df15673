// Where a script's shots may be written. A script may come from anyone, so
// a shot takes only a plain name (no folder, no leading dot, no control
// character) in the shots' folder, never the name of one of the game's
// record files, never a link, and never the very file of a record.
#pragma once

#include <string>
#include <string_view>

namespace replay {

struct ShotPlace {
    std::string path;  // the file to write, when the shot may be taken
    const char* refusal = nullptr;  // else why not, in a few words
};

// `folder` is the shots' folder, absolute; `game_folder` the folder that
// holds the game's record files.
ShotPlace place_shot(std::string_view name, const std::string& folder, const std::string& game_folder);

// The name as a message may show it: control characters as '?'.
std::string printable(std::string_view name);

}  // namespace replay
