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
// A recording also says, before its events, the rules version of the game
// that made it ("rules N") and that program's version ("program TEXT"), and
// sets marks among its events: "check FRAME DIGEST" (the low 16 bits of the
// game's digest of its state at that frame of play, four hexadecimal
// digits), "end FRAME DIGEST" (the game's end, after FRAME frames of play,
// the whole 64-bit digest) and "cut" (the recording stops there without
// the game's end: it was cut short). After an end or a cut nothing follows.
//
// The replay program and the window's watching read it; the recorder writes
// it, and the packed recording (packed.h) converts to and from it.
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
    std::optional<int> rules;            // 1..65535
    std::optional<std::string> program;  // printable ASCII, at most 64 characters
};

inline constexpr int largest_rules_version = 65535;
// The latest time a line may give: 10^12 ms and a fraction.
inline constexpr std::int64_t largest_time_ns = 1'000'000'000'001'000'000;
inline constexpr std::size_t longest_program_text = 64;
// The most frames of play a recording names: about seven weeks of play.
inline constexpr std::int64_t largest_frame = 1'000'000'000;

enum class MarkKind : std::uint8_t { check, end, cut };

struct Mark {
    MarkKind kind = MarkKind::check;
    std::int64_t time_ns = 0;
    std::int64_t frame = 0;    // check, end: a frame of play, 1..largest_frame (end: 0 too)
    std::uint64_t digest = 0;  // check: 16 bits; end: 64 bits
};

inline constexpr std::uint64_t check_digest_mask = 0xFFFF;

// A line's content: an event or a mark.
struct Entry {
    bool is_mark = false;
    Event event;
    Mark mark;
    std::int64_t time_ns() const { return is_mark ? mark.time_ns : event.time_ns; }
};

// The order of a recording's marks: frames of checks rise, an end's frame is
// not below the last check's, nothing comes after an end or a cut. False
// with the reason for a mark or an event out of that order.
class MarkOrder {
public:
    bool accept(const Entry& entry, std::string& reason);
    bool ended() const { return ended_; }

private:
    std::int64_t last_frame_ = 0;
    bool ended_ = false;
};

// Reads a replay script line by line: blank lines and lines whose first
// non-blank character is '#' hold no event; times may not go back; a seed
// line and a best line come at most once each, before every event.
class ScriptReader {
public:
    explicit ScriptReader(ScreenSize screen) : screen_(screen) {}

    // False for a malformed line, with the error; otherwise `has_event` says
    // whether the line held one (a mark line holds none: see mark()).
    bool read_line(std::string_view line, Event& event, bool& has_event, ScriptError& error);
    // Whether the line read last held a mark, and which.
    bool has_mark() const { return has_mark_; }
    const Mark& mark() const { return mark_; }

    // The value of the seed line, once one has been read.
    const std::optional<double>& seed() const { return heading_.seed; }
    // The scores of the best line, once one has been read.
    const std::optional<BestScores>& best() const { return heading_.best; }
    const ScriptHeading& heading() const { return heading_; }

private:
    bool read_seed_line(std::string_view value, ScriptError& error);
    bool read_best_line(std::string_view values, ScriptError& error);
    bool read_heading_line(std::string_view word, std::string_view rest, ScriptError& error);
    bool read_timed_line(std::string_view line, Event& event, bool& has_event, ScriptError& error);

    ScreenSize screen_;
    int line_number_ = 0;
    std::int64_t previous_time_ns_ = 0;
    bool has_events_ = false;
    ScriptHeading heading_;
    MarkOrder order_;
    bool has_mark_ = false;
    Mark mark_;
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
// The same with the marks, in file order among the events.
bool parse_script(std::string_view text, ScreenSize screen, std::vector<Entry>& entries,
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

// The heading's lines: seed, best, rules and program, each it holds.
std::string heading_lines(const ScriptHeading& heading);

// "TIME check FRAME DIGEST\n", "TIME end FRAME DIGEST\n" or "TIME cut\n".
std::string mark_line(const Mark& mark);

// A shot's line, "TIME shot FILE\n".
std::string shot_line(const Event& event);

// The whole text of a recording: its heading's lines, then a line for each
// entry; the text a packed recording unpacks to.
std::string script_text(const ScriptHeading& heading, const std::vector<Entry>& entries);

// The line of a mouse, away, press, release or close event (shots are not
// written), ending in a new line; the time in milliseconds with as many
// decimals as it needs. Empty for a key without a name.
std::string event_line(const Event& event);

}  // namespace platform::script
