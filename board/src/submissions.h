// Taking a submission in, whichever way it came (the API or the page's
// form): the checks before any work, then one row in the queue.
#pragma once

#include <string>

#include "routes.h"

namespace board {

struct Taken {
    int status = 0;      // 202 new, 200 there already; else the refusal's
    std::string id;      // when taken
    std::string reason;  // when refused
};

Taken take_submission(Board& board, const std::string& name, const std::string& recording,
                      const std::string& address);

}  // namespace board
