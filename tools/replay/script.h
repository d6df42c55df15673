// The replay script language, as the replay program and the tests name it:
// the platform's own, which the window's recording and watching share, and
// the recorded game's best scores put into the record file.
#pragma once

#include "platform/internal/best_scores.h"
#include "platform/internal/script.h"

namespace replay {

using platform::put_best_scores;
using platform::script::BestScores;
using platform::script::best_line;
using platform::script::Event;
using platform::script::event_line;
using platform::script::key_name_of;
using platform::script::parse_script;
using platform::script::scan_code_of;
using platform::script::ScriptError;
using platform::script::ScriptHeading;
using platform::script::ScriptReader;
using platform::script::seed_line;

}  // namespace replay
