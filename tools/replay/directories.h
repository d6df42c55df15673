// The folders a replay works in: the game's, which holds its record files
// (--dir, else where the program was started), and the shots' (--shots,
// else the game's), both as whole paths.
#pragma once

#include <string>

#include "options.h"

namespace replay {

struct Directories {
    std::string game;
    std::string shots;
};

// The current working directory as a whole path; "." when it has none.
std::string current_directory();

// The game's folder entered, and the shots' folder known. False after the
// message.
bool enter_directories(const Options& options, Directories& directories);

}  // namespace replay
