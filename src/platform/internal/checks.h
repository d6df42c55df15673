// Where the checks the game hands over go: to the recorder, the watcher or
// the replay program, whichever took them last; nowhere without one.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include "platform/internal/script.h"

namespace platform::checks {

// Given each check as a mark of its kind (check or end), its frame and its
// digest (a check's cut to the 16 bits a recording keeps); the time is the
// taker's to fill in.
using CheckTaker = void (*)(const script::Mark& mark);
// Returns the taker it replaces, for one that passes the checks on.
CheckTaker set_check_taker(CheckTaker taker);

}  // namespace platform::checks
