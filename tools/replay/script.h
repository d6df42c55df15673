// The replay script language: one event a line, "<time in ms> <event>
// <arguments>", with the events mouse X Y BUTTONS, away, press KEY,
// release KEY, close and shot FILE; blank lines and lines whose first
// non-blank character is '#' hold none. A press registers a key stroke as
// the same key of a PC keyboard would.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/internal/headless.h"

namespace replay {

using platform::headless::Event;

struct ScriptError {
    int line = 0;  // 1-based
    std::string reason;
};

// Reads a replay script line by line: blank lines and lines whose first
// non-blank character is '#' hold no event; times may not go back.
class ScriptReader {
public:
    // False for a malformed line, with the error; otherwise `has_event` says
    // whether the line held one.
    bool read_line(std::string_view line, Event& event, bool& has_event, ScriptError& error);

private:
    int line_number_ = 0;
    std::int64_t previous_time_ns_ = 0;
};

// Parses a whole replay script; on failure returns false with the first
// error. Events keep their file order.
bool parse_script(std::string_view text, std::vector<Event>& events, ScriptError& error);

// The PC scan code of a key name of the scripts ("esc", "1", "a", "f12",
// "shift", ...), or 0 for an unknown name.
int scan_code_of(std::string_view key_name);

}  // namespace replay
