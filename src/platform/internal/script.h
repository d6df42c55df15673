// The replay script language: one event a line, "<time in ms> <event>
// <arguments>", with the events mouse X Y BUTTONS, away, press KEY,
// release KEY, close and shot FILE; blank lines and lines whose first
// non-blank character is '#' hold none. A press registers a key stroke as
// the same key of a PC keyboard would.
//
// Before the first event a script may say what the random generator is
// seeded with: "seed VALUE", a number as the clock gave it (an integer, or a
// float64 written with 17 significant digits so that it reads back exactly).
//
// The replay program and the window's watching read it; the recorder writes
// it.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/internal/headless.h"

namespace platform::script {

using headless::Event;

struct ScriptError {
    int line = 0;  // 1-based
    std::string reason;
};

// Reads a replay script line by line: blank lines and lines whose first
// non-blank character is '#' hold no event; times may not go back; a seed
// line comes at most once, before every event.
class ScriptReader {
public:
    // False for a malformed line, with the error; otherwise `has_event` says
    // whether the line held one.
    bool read_line(std::string_view line, Event& event, bool& has_event, ScriptError& error);

    // The value of the seed line, once one has been read.
    const std::optional<double>& seed() const { return seed_; }

private:
    bool read_seed_line(std::string_view value, ScriptError& error);

    int line_number_ = 0;
    std::int64_t previous_time_ns_ = 0;
    bool has_events_ = false;
    std::optional<double> seed_;
};

// Parses a whole replay script; on failure returns false with the first
// error. Events keep their file order; `seed` is the seed line's value.
bool parse_script(std::string_view text, std::vector<Event>& events, ScriptError& error);
bool parse_script(std::string_view text, std::vector<Event>& events, std::optional<double>& seed,
                  ScriptError& error);

// The PC scan code of a key name of the scripts ("esc", "1", "a", "f12",
// "shift", ...), or 0 for an unknown name.
int scan_code_of(std::string_view key_name);

// The script's name of the key with this scan code; empty for a key the
// scripts have no name for.
std::string_view key_name_of(int scan_code);

// Writing ---------------------------------------------------------------------

// "seed VALUE\n", the value reading back exactly.
std::string seed_line(double seed);

// The line of a mouse, away, press, release or close event (shots are not
// written), ending in a new line; the time in milliseconds with as many
// decimals as it needs. Empty for a key without a name.
std::string event_line(const Event& event);

}  // namespace platform::script
