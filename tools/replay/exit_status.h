// How a replay of a recording came out, as the replay program's exit
// status: the answer whoever runs it reads (the score board among them),
// and the manual's EXIT STATUS. Constants only, so that a program that
// runs the replay can take them without the rest of it.
//
//   0  passed: the game ended, every check and the end as recorded (or the
//      script carried none: "unchecked")
//   2  malformed: a bad command line, or a script or recording that cannot
//      be read or holds a fault
//   3  running: the game was still running at the limit
//   4  the game ended but a shot, the trace or the summary could not be
//      written
//   5  out of memory
//   6  differs: the game differs from the recording at a frame of play
//   7  rules: the recording was made by a game of another rules version
//   8  cut: the recording was cut short; it was replayed to its last frame
#pragma once

namespace replay {

constexpr int status_passed = 0;
constexpr int status_malformed = 2;
constexpr int status_running = 3;
constexpr int status_not_written = 4;
constexpr int status_out_of_memory = 5;
constexpr int status_differs = 6;
constexpr int status_other_rules = 7;
constexpr int status_cut = 8;

}  // namespace replay
