// What the board answers at each address.
#pragma once

#include <map>
#include <string>

#include "guarded_server.h"
#include "options.h"
#include "rate_limit.h"
#include "store.h"
#include "verifiers.h"

namespace board {

struct Board {
    const Options& options;
    Store& store;
    Verifiers& verifiers;
    RateLimit& rate_limit;
    // The browser build's files by name, read at start: no address of a
    // request ever reaches the file system.
    std::map<std::string, std::string> web_files;
};

void add_routes(GuardedServer& server, Board& board);

// The regular files of a folder whose names are plain (letters, digits,
// dot, dash, underscore, not starting with a dot), read whole.
std::map<std::string, std::string> read_web_files(const std::string& folder);

}  // namespace board
