// The replay script language: one event a line, "<time in ms> <event>
// <arguments>", with the events mouse X Y BUTTONS, away, press KEY,
// release KEY, close and shot FILE; blank lines and lines whose first
// non-blank character is '#' hold none. A press registers a key stroke as
// the same key of a PC keyboard would.
//
// Before the first event a script may say what the random generator is
// seeded with: "seed VALUE", a number as the clock gave it (an integer, or a
// float64 written with 17 significant digits so that it reads back exactly).
// It may also say which best scores the recorded game found in its record
// file at start: "best ESCAPE SURVIVAL MAXRUN", three int32 in decimal, for
// the game's behaviour depends on them (a new best score is saved, with a
// pause).
//
// The replay program and the window's watching read it; the recorder writes
// it.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::script {

enum class EventKind : std::uint8_t { mouse, away, press, release, close, shot };

// One line's event, at its virtual time.
struct Event {
    std::int64_t time_ns = 0;  // virtual time, nanoseconds
    EventKind kind = EventKind::mouse;
    int x = 0;                 // mouse
    int y = 0;                 // mouse
    int buttons = 0;           // mouse
    int scan_code = 0;         // press, release
    bool registers_stroke = false;  // press: sets the key-stroke register
    std::string file;          // shot
};

// The screen a script's mouse positions lie on: X in 0..width - 1, Y in
// 0..height - 1. The game's, which a script is checked against before the
// game opens it.
struct ScreenSize {
    int width = 0;
    int height = 0;
};

struct ScriptError {
    int line = 0;  // 1-based
    std::string reason;
};

// The best score of each mode, ESCAPE, SURVIVAL and MAXRUN.
using BestScores = std::array<std::int32_t, 3>;

// What a script says before its events: the seed line's value and the best
// line's scores, each when there is one.
struct ScriptHeading {
    std::optional<double> seed;
    std::optional<BestScores> best;
};

// Reads a replay script line by line: blank lines and lines whose first
// non-blank character is '#' hold no event; times may not go back; a seed
// line and a best line come at most once each, before every event.
class ScriptReader {
public:
    explicit ScriptReader(ScreenSize screen) : screen_(screen) {}

    // False for a malformed line, with the error; otherwise `has_event` says
    // whether the line held one.
    bool read_line(std::string_view line, Event& event, bool& has_event, ScriptError& error);

    // The value of the seed line, once one has been read.
    const std::optional<double>& seed() const { return heading_.seed; }
    // The scores of the best line, once one has been read.
    const std::optional<BestScores>& best() const { return heading_.best; }
    const ScriptHeading& heading() const { return heading_; }

private:
    bool read_seed_line(std::string_view value, ScriptError& error);
    bool read_best_line(std::string_view values, ScriptError& error);

    ScreenSize screen_;
    int line_number_ = 0;
    std::int64_t previous_time_ns_ = 0;
    bool has_events_ = false;
    ScriptHeading heading_;
};

// Parses a whole replay script; on failure returns false with the first
// error. Events keep their file order; `heading` holds what came before
// them. A last line without its end of line that does not read as a line
// (a recording cut short by a full disk) ends the script before it: its
// number goes to `cut_line` (else 0).
bool parse_script(std::string_view text, ScreenSize screen, std::vector<Event>& events,
                  ScriptError& error);
bool parse_script(std::string_view text, ScreenSize screen, std::vector<Event>& events,
                  ScriptHeading& heading, ScriptError& error, int* cut_line = nullptr);

// The PC scan code of a key name of the scripts ("esc", "1", "a", "f12",
// "shift", ...), or 0 for an unknown name.
int scan_code_of(std::string_view key_name);

// The script's name of the key with this scan code; empty for a key the
// scripts have no name for.
std::string_view key_name_of(int scan_code);

// Writing ---------------------------------------------------------------------

// "seed VALUE\n", the value reading back exactly.
std::string seed_line(double seed);

// "best A B C\n".
std::string best_line(const BestScores& best);

// The line of a mouse, away, press, release or close event (shots are not
// written), ending in a new line; the time in milliseconds with as many
// decimals as it needs. Empty for a key without a name.
std::string event_line(const Event& event);

}  // namespace platform::script
