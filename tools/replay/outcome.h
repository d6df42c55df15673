// The one line of --verdict, and whether a recording plays these rules;
// the exit statuses are in exit_status.h.
#pragma once

#include <cstdint>

#include "exit_status.h"
#include "options.h"
#include "platform/internal/script.h"

namespace replay {

// With --verdict, the one line on standard output:
//   WORD frames=N best=A,B,C [at=F]
// the frames of play so far, the best scores of the record file in the
// game's directory now, and for "differs" the frame named; for "malformed"
// and "rules", which come before the game plays, the word alone.
void print_verdict(const Options& options, const char* word, std::int64_t at = -1);

// False, after one line on standard error (and the verdict), for a
// recording of rules other than this game's.
bool plays_these_rules(const platform::script::ScriptHeading& heading, const Options& options);

}  // namespace replay
