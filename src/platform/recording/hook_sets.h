// The three sets of hooks, and the choice among them.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <filesystem>
#include <optional>

#include "platform/internal/recording.h"
#include "platform/internal/script.h"

namespace platform::recording {

// Every value as the back end gives it.
extern const Hooks pass_through;

// From now on the readings and waits go to `chosen`.
void use(const Hooks& chosen);

// Back to the pass-through when `stopped` is in use.
void stop_using(const Hooks& stopped);

// The recorder's hooks, writing to the file; null, after one line on
// standard error, when it cannot be written.
const Hooks* start_recorder(const char* file_name, const script::BestScores& best_at_start);

// The watcher's hooks, playing the script, its mouse positions checked
// against the game's screen; null, after one line on standard error, when
// the script cannot be read, has a malformed line, or was recorded by a
// game of other rules (then `other_rules` is set).
const Hooks* start_watcher(const char* file_name, script::ScreenSize screen, bool& other_rules);

// The watched script's best scores (none when no script is watched or it
// has no best line).
std::optional<script::BestScores> watched_best_scores();

// The game's label for its recordings (label_recordings): the rules
// version and the program's version, as a script's heading holds them.
script::ScriptHeading recording_label();

// Ends the program at once, with status 0 unless told otherwise: the
// recording written, the temporary directory removed.
[[noreturn]] void end_now(int status = 0);

// The statuses of a watch that stops before its recording's end: the game
// differs from the recording, or the recording was cut short.
inline constexpr int status_differs = 6;
inline constexpr int status_cut = 8;

// Where a signal asked the program to end: it ends, the recording written
// and the temporary directory removed, by that signal.
void end_if_signalled();

namespace watch_folder {
// A new folder under the system's temporary folder, named after this
// process; the folders that killed watches left are removed first.
bool make(std::filesystem::path& made);
// From now on SIGINT, SIGTERM, SIGHUP and SIGQUIT end the program at the
// next reading or wait.
void end_on_signals();
// The signal that asked the program to end, or 0.
int ending_signal();
}  // namespace watch_folder

}  // namespace platform::recording
