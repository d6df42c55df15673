// How a replay of a recording came out, for the one line of --verdict and
// the exit statuses:
//
//   0  passed: the game ended, every check and the end as recorded (or the
//      script carried none: "unchecked")
//   2  malformed: a bad command line, or a script or recording that cannot
//      be read or holds a fault
//   3  running: the game was still running at the limit
//   4  the game ended but a shot or the trace could not be written
//   5  out of memory
//   6  differs: the game differs from the recording at a frame of play
//   7  rules: the recording was made by a game of another rules version
//   8  cut: the recording was cut short; it was replayed to its last frame
#pragma once

#include <cstdint>

#include "options.h"
#include "platform/internal/script.h"

namespace replay {

constexpr int status_malformed = 2;
constexpr int status_running = 3;
constexpr int status_not_written = 4;
constexpr int status_differs = 6;
constexpr int status_other_rules = 7;
constexpr int status_cut = 8;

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
