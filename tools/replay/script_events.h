// The script's events as the game plays them: the script checked whole
// before the game starts, then its events handed to the headless back end
// one at a time, from the file read again or from memory, with each shot
// placed in the shots' folder or refused.
#pragma once

#include <cstdint>
#include <memory>

#include "directories.h"
#include "options.h"
#include "platform/internal/script.h"
#include "script_file.h"
#include "shell/game.h"

namespace replay {

// The game's screen, which the script's mouse positions are to lie on.
inline constexpr platform::script::ScreenSize game_screen{game_screen_width, game_screen_height};

// The script, read whole and checked, then open for the game to read again
// where it can be. False after the message.
bool open_script(const Options& options, ScriptFile& first_reading, std::unique_ptr<ScriptFile>& second_reading,
                 std::int64_t& last_line_ns);

// Whether open_script refused the script for a shot under --no-shots (a
// malformed script, not one of other rules).
bool refused_for_a_shot();

// The folders the script's shots go to, known once they are entered.
void take_shots_in(const Directories& directories);

// The headless back end's event source: the script's next event, shots the
// script may not take left out after a message.
bool next_scripted_event(platform::script::Event& event);

// The headless back end's shot observer: a shot that was not written is
// named on standard error with its script line.
void report_shot(const platform::script::Event& event, bool written);

// Whether a shot was refused or could not be written.
bool some_shot_not_written();

}  // namespace replay
