// The replay script language, as the replay program and the tests name it:
// the platform's own, which the window's recording and watching share.
#pragma once

#include "platform/internal/script.h"

namespace replay {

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
