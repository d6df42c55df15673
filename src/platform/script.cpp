// The replay script language: one event a line, "<time in ms> <event>
// <arguments>", read into timed events (written back from them in
// script_write.cpp).
#include "platform/internal/script.h"

#include <string>
#include <utility>

#include "platform/backend.h"
#include "platform/internal/script_fields.h"

namespace platform::script {

// The words and numbers of a line, read as everywhere in the scripts.
using namespace fields;

namespace {

// Pairs a key's name in a script with its scan code; scan_code_of and key_name_of search the same
// pairs, so a name read is the name written back.
struct KeyName {
    std::string_view name;
    int scan_code;
};

// Keep names and codes unique, since both searches stop at the first match, and never list a code
// of 0, which scan_code_of returns for an unknown name.
constexpr KeyName key_names[] = {
    {"esc", 1},        {"1", 2},          {"2", 3},          {"3", 4},        {"4", 5},
    {"5", 6},          {"6", 7},          {"7", 8},          {"8", 9},        {"9", 10},
    {"0", 11},         {"backspace", 14}, {"tab", 15},       {"q", 16},       {"w", 17},
    {"e", 18},         {"r", 19},         {"t", 20},         {"y", 21},       {"u", 22},
    {"i", 23},         {"o", 24},         {"p", 25},         {"enter", 28},   {"ctrl", 29},
    {"a", 30},         {"s", 31},         {"d", 32},         {"f", 33},       {"g", 34},
    {"h", 35},         {"j", 36},         {"k", 37},         {"l", 38},       {"shift", 42},
    {"z", 44},         {"x", 45},         {"c", 46},         {"v", 47},       {"b", 48},
    {"n", 49},         {"m", 50},         {"alt", 56},       {"space", 57},   {"f1", 59},
    {"f2", 60},        {"f3", 61},        {"f4", 62},        {"f5", 63},      {"f6", 64},
    {"f7", 65},        {"f8", 66},        {"f9", 67},        {"f10", 68},     {"up", 72},
    {"left", 75},      {"right", 77},     {"down", 80},      {"f11", 87},     {"f12", 88},
};

// The caller has made sure that words[1] exists and has set the time. The kind is stored before
// the arguments are checked, so after a false return the event is half filled and must be dropped.
bool parse_event(const Words& words, std::string_view rest_after_event, ScreenSize screen,
                 Event& event, std::string& reason) {
    const std::string_view name = words[1];
    // The count includes the time and the event name, which the message takes off again: want(5)
    // asks for three arguments and want(3) for one.
    const auto want = [&](std::size_t count) {
        if (words.size() != count) {
            reason = "'" + std::string(name) + "' takes " + std::to_string(count - 2) +
                     " argument" + (count == 3 ? "" : "s");
            return false;
        }
        return true;
    };
    if (name == "mouse") {
        event.kind = EventKind::mouse;
        if (!want(5)) {
            return false;
        }
        // Both bounds are inclusive, so a screen 320 wide takes X from 0 to 319. The word count
        // was checked above, which makes words[2] to words[4] safe to read.
        if (!parse_int(words[2], 0, screen.width - 1, event.x) ||
            !parse_int(words[3], 0, screen.height - 1, event.y) ||
            !parse_int(words[4], 0, 7, event.buttons)) {
            reason = "mouse wants X in 0.." + std::to_string(screen.width - 1) + ", Y in 0.." +
                     std::to_string(screen.height - 1) + " and a button mask in 0..7";
            return false;
        }
        return true;
    }
    if (name == "away" || name == "close") {
        event.kind = name == "away" ? EventKind::away : EventKind::close;
        return want(2);
    }
    if (name == "press" || name == "release") {
        event.kind = name == "press" ? EventKind::press : EventKind::release;
        if (!want(3)) {
            return false;
        }
        // The match is exact and case-sensitive: "esc" gives 1, while "ESC" gives 0 and is
        // refused.
        event.scan_code = scan_code_of(words[2]);
        if (event.scan_code == 0) {
            reason = "unknown key '" + std::string(words[2]) + "'";
            return false;
        }
        // A release stays false without core being asked, as only a press can register a stroke.
        event.registers_stroke =
            event.kind == EventKind::press && core::registers_stroke({event.scan_code, false});
        return true;
    }
    if (name == "shot") {
        event.kind = EventKind::shot;
        // The name is taken from the line itself and not from the words, so blanks inside it
        // survive: "10 shot my file" names "my file". Trimming also drops the carriage return of a
        // CR LF line.
        const std::string_view file = trimmed(rest_after_event);
        if (file.empty()) {
            reason = "'shot' takes a file name";
            return false;
        }
        event.file = std::string(file);
        return true;
    }
    reason = "unknown event '" + std::string(name) + "'";
    return false;
}

// "check FRAME DIGEST", "end FRAME DIGEST", "cut"; false when the line holds
// another event.
bool is_mark_name(std::string_view name) { return name == "check" || name == "end" || name == "cut"; }

// Reads the frame and digest of a mark whose name is_mark_name has already accepted; the caller
// sets its time. The order against earlier marks is left to MarkOrder.
bool parse_mark(const Words& words, Mark& mark, std::string& reason) {
    const std::string_view name = words[1];
    if (name == "cut") {
        mark.kind = MarkKind::cut;
        if (words.size() != 2) {
            reason = "'cut' takes no arguments";
            return false;
        }
        return true;
    }
    mark.kind = name == "check" ? MarkKind::check : MarkKind::end;
    // A check carries a short digest of up to 4 digits, an end a full 64-bit one of up to 16.
    // Fewer digits are accepted, as leading zeros may be left out.
    const std::size_t digits = mark.kind == MarkKind::check ? 4 : 16;
    // The size test comes first because the later ones index words[2] and words[3]. Frame 0 is
    // refused for a check but allowed for an end.
    if (words.size() != 4 || !parse_frame(words[2], mark.frame) || !parse_hex(words[3], digits, mark.digest) ||
        (mark.kind == MarkKind::check && mark.frame == 0)) {
        reason = "'" + std::string(name) + "' wants a frame of play and a digest of at most " +
                 std::to_string(digits) + " hexadecimal digits";
        return false;
    }
    return true;
}

}  // namespace

int scan_code_of(std::string_view key_name) {
    for (const KeyName& key : key_names) {
        if (key.name == key_name) {
            return key.scan_code;
        }
    }
    return 0;
}

// The view points into the constant table, so it stays valid for the whole run. An empty one means
// that no key has this code, and event_line relies on that to write nothing.
std::string_view key_name_of(int scan_code) {
    for (const KeyName& key : key_names) {
        if (key.scan_code == scan_code) {
            return key.name;
        }
    }
    return {};
}

// The caller passes an empty value unless exactly one word follows "seed", and parse_seed refuses
// an empty word, so missing and surplus arguments end in the same message.
bool ScriptReader::read_seed_line(std::string_view value, ScriptError& error) {
    if (has_events_) {
        error.reason = "the seed line comes before the events";
        return false;
    }
    if (heading_.seed.has_value()) {
        error.reason = "a second seed line";
        return false;
    }
    // Read into a local first, so that a bad line leaves the heading without a seed.
    double seed = 0.0;
    if (!parse_seed(value, seed)) {
        error.reason = "'seed' wants one number, an integer or a decimal fraction";
        return false;
    }
    heading_.seed = seed;
    return true;
}

bool ScriptReader::read_best_line(std::string_view values, ScriptError& error) {
    if (has_events_) {
        error.reason = "the best line comes before the events";
        return false;
    }
    if (heading_.best.has_value()) {
        error.reason = "a second best line";
        return false;
    }
    const Words words = split_words(values);
    BestScores best{};
    // A wrong word count makes this false before the loop starts, which keeps words[mode] within
    // range; the first bad number stops the loop.
    bool whole = words.size() == best.size();
    for (std::size_t mode = 0; whole && mode < best.size(); ++mode) {
        whole = parse_int32(words[mode], best[mode]);
    }
    if (!whole) {
        error.reason = "'best' wants three whole numbers, the best scores of ESCAPE, SURVIVAL and MAXRUN";
        return false;
    }
    heading_.best = best;
    return true;
}

// Called for "rules" and "program" alone, so whatever is not "rules" is handled as the program
// text.
bool ScriptReader::read_heading_line(std::string_view word, std::string_view rest, ScriptError& error) {
    if (has_events_) {
        error.reason = "the " + std::string(word) + " line comes before the events";
        return false;
    }
    if (word == "rules") {
        int rules = 0;
        // parse_int accepts no blanks, hence the trimming. A repeated line is caught here too and
        // gets the same message as a bad version.
        if (heading_.rules.has_value() || !parse_int(trimmed(rest), 1, largest_rules_version, rules)) {
            error.reason = "'rules' wants one version, 1..65535, once";
            return false;
        }
        heading_.rules = rules;
        return true;
    }
    const std::string_view text = trimmed(rest);
    // An empty text passes and is stored as an empty string, which differs from having no program
    // line; heading_lines keeps that difference when writing.
    if (heading_.program.has_value() || text.size() > longest_program_text || !printable(text)) {
        error.reason = "'program' wants at most 64 printable characters, once";
        return false;
    }
    heading_.program = std::string(text);
    return true;
}

// Checks the time, then the arguments, then the place among the marks. The reader's own state
// changes only after all have passed. The line must hold at least one word, which read_line
// ensures.
bool ScriptReader::read_timed_line(std::string_view line, Event& event, bool& has_event, ScriptError& error) {
    const Words words = split_words(line);
    std::int64_t time_ns = 0;
    if (!parse_time(words[0], time_ns)) {
        error.reason = "'" + std::string(words[0]) + "' is not a time in milliseconds";
        return false;
    }
    // Equal times are allowed, so several events may share one moment and keep the order of their
    // lines.
    if (time_ns < previous_time_ns_) {
        error.reason = "the time goes back";
        return false;
    }
    if (words.size() < 2) {
        error.reason = "a time without an event";
        return false;
    }
    Entry entry;
    entry.is_mark = is_mark_name(words[1]);
    if (entry.is_mark) {
        entry.mark.time_ns = time_ns;
        if (!parse_mark(words, entry.mark, error.reason)) {
            return false;
        }
    } else {
        entry.event.time_ns = time_ns;
        // The words are views into the line, so the pointer difference is an offset. In "12 shot
        // a.bmp" the event starts at 3 and is 4 long, so the rest begins at 7, with the blank
        // before the name.
        const std::size_t event_end =
            static_cast<std::size_t>(words[1].data() - line.data()) + words[1].size();
        if (!parse_event(words, line.substr(event_end), screen_, entry.event, error.reason)) {
            return false;
        }
    }
    // Asked last because accepting a mark moves the order on; a line with bad arguments must not
    // do that.
    if (!order_.accept(entry, error.reason)) {
        return false;
    }
    previous_time_ns_ = time_ns;
    // Marks count here as well, so heading lines are refused after the first check, end or cut
    // just as after an event.
    has_events_ = true;
    // A line yields either a mark, kept in the reader until the next line, or an event, handed out
    // through the parameters.
    if (entry.is_mark) {
        has_mark_ = true;
        mark_ = entry.mark;
    } else {
        has_event = true;
        event = std::move(entry.event);
    }
    return true;
}

// Returns true with has_event false for blank lines, comments, heading lines and marks. The caller
// tells a mark apart with has_mark() before reading the next line.
bool ScriptReader::read_line(std::string_view line, Event& event, bool& has_event, ScriptError& error) {
    // Blank and comment lines are counted too, so the number in an error matches the text as an
    // editor shows it.
    ++line_number_;
    has_event = false;
    has_mark_ = false;
    const Words words = split_words(line);
    // A word from split_words is never empty, so front() is safe once there is one. Comments leave
    // here, before the search for zero bytes.
    if (words.empty() || words[0].front() == '#') {
        return true;
    }
    // Set once for all the readers below, which fill in only the reason.
    error.line = line_number_;
    if (line.find('\0') != std::string_view::npos) {
        error.reason = "a zero byte in the line";
        return false;
    }
    const std::size_t after_first = static_cast<std::size_t>(words[0].data() - line.data()) + words[0].size();
    if (words[0] == "seed") {
        return read_seed_line(words.size() == 2 ? words[1] : std::string_view{}, error);
    }
    if (words[0] == "best") {
        return read_best_line(line.substr(after_first), error);
    }
    if (words[0] == "rules" || words[0] == "program") {
        return read_heading_line(words[0], line.substr(after_first), error);
    }
    return read_timed_line(line, event, has_event, error);
}

}  // namespace platform::script
