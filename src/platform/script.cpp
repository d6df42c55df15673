// The replay script language: one event a line, "<time in ms> <event>
// <arguments>", read into timed events (written back from them in
// script_write.cpp).
#include "platform/internal/script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/backend.h"

namespace platform::script {
namespace {

struct KeyName {
    std::string_view name;
    int scan_code;
};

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

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}


// The blank-separated words of a line, without allocating: the longest
// event takes five words, so a sixth only says that there are more.
class Words {
public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::string_view operator[](std::size_t i) const { return words_[i]; }
    void push_back(std::string_view word) {
        if (count_ < words_.size()) {
            words_[count_++] = word;
        }
    }

private:
    std::array<std::string_view, 6> words_{};
    std::size_t count_ = 0;
};

Words split_words(std::string_view line) {
    Words words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !is_blank(line[i])) {
            ++i;
        }
        if (i > start) {
            words.push_back(line.substr(start, i - start));
        }
    }
    return words;
}

// Milliseconds as a decimal number with an optional fraction, to whole
// nanoseconds rounded up (so "at or before the clock" stays exact).
bool parse_time(std::string_view word, std::int64_t& time_ns) {
    constexpr std::int64_t largest_ms = 1'000'000'000'000;  // about 31 years
    const std::size_t point = word.find('.');
    const std::string_view whole = word.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : word.substr(point + 1);
    if (whole.empty() && fraction.empty()) {
        return false;
    }
    const auto all_digits = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!all_digits(whole) || !all_digits(fraction) || whole.size() > 13) {
        return false;
    }
    std::int64_t ms = 0;
    for (const char c : whole) {
        ms = ms * 10 + (c - '0');
    }
    if (ms > largest_ms) {
        return false;
    }
    std::int64_t ns = 0;
    std::int64_t scale = 100'000;
    bool beyond_ns = false;
    for (const char c : fraction) {
        if (scale > 0) {
            ns += (c - '0') * scale;
            scale /= 10;
        } else if (c != '0') {
            beyond_ns = true;
        }
    }
    time_ns = ms * ns_per_ms + ns + (beyond_ns ? 1 : 0);
    return true;
}

bool parse_int(std::string_view word, int low, int high, int& value) {
    const char* end = word.data() + word.size();
    const auto [stop, failure] = std::from_chars(word.data(), end, value);
    return failure == std::errc{} && stop == end && value >= low && value <= high;
}

// A whole int32 in decimal, a minus sign allowed.
bool parse_int32(std::string_view word, std::int32_t& value) {
    const char* end = word.data() + word.size();
    const auto [stop, failure] = std::from_chars(word.data(), end, value);
    return failure == std::errc{} && stop == end;
}

bool parse_event(const Words& words, std::string_view rest_after_event, ScreenSize screen,
                 Event& event, std::string& reason) {
    const std::string_view name = words[1];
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
        event.scan_code = scan_code_of(words[2]);
        if (event.scan_code == 0) {
            reason = "unknown key '" + std::string(words[2]) + "'";
            return false;
        }
        event.registers_stroke =
            event.kind == EventKind::press && core::registers_stroke({event.scan_code, false});
        return true;
    }
    if (name == "shot") {
        event.kind = EventKind::shot;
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

// A decimal number, as an integer or a float64 with a fraction and an
// exponent; nothing else (no blanks, hexadecimal, infinities or NaN).
bool parse_seed(std::string_view word, double& value) {
    constexpr std::size_t longest = 64;
    const bool decimal_only = std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    });
    if (word.empty() || word.size() > longest || !decimal_only) {
        return false;
    }
    const std::string text(word);
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// Hexadecimal digits, at most `longest` of them.
bool parse_hex(std::string_view word, std::size_t longest, std::uint64_t& value) {
    if (word.empty() || word.size() > longest) {
        return false;
    }
    value = 0;
    for (const char c : word) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            return false;
        }
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return true;
}

bool parse_frame(std::string_view word, std::int64_t& frame) {
    const char* end = word.data() + word.size();
    const auto [stop, failure] = std::from_chars(word.data(), end, frame);
    return failure == std::errc{} && stop == end && frame >= 0 && frame <= largest_frame;
}

// "check FRAME DIGEST", "end FRAME DIGEST", "cut"; false when the line holds
// another event.
bool is_mark_name(std::string_view name) { return name == "check" || name == "end" || name == "cut"; }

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
    const std::size_t digits = mark.kind == MarkKind::check ? 4 : 16;
    if (words.size() != 4 || !parse_frame(words[2], mark.frame) || !parse_hex(words[3], digits, mark.digest) ||
        (mark.kind == MarkKind::check && mark.frame == 0)) {
        reason = "'" + std::string(name) + "' wants a frame of play and a digest of at most " +
                 std::to_string(digits) + " hexadecimal digits";
        return false;
    }
    return true;
}

bool printable(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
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

std::string_view key_name_of(int scan_code) {
    for (const KeyName& key : key_names) {
        if (key.scan_code == scan_code) {
            return key.name;
        }
    }
    return {};
}

bool ScriptReader::read_seed_line(std::string_view value, ScriptError& error) {
    if (has_events_) {
        error.reason = "the seed line comes before the events";
        return false;
    }
    if (heading_.seed.has_value()) {
        error.reason = "a second seed line";
        return false;
    }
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

bool ScriptReader::read_heading_line(std::string_view word, std::string_view rest, ScriptError& error) {
    if (has_events_) {
        error.reason = "the " + std::string(word) + " line comes before the events";
        return false;
    }
    if (word == "rules") {
        int rules = 0;
        if (heading_.rules.has_value() || !parse_int(trimmed(rest), 1, largest_rules_version, rules)) {
            error.reason = "'rules' wants one version, 1..65535, once";
            return false;
        }
        heading_.rules = rules;
        return true;
    }
    const std::string_view text = trimmed(rest);
    if (heading_.program.has_value() || text.size() > longest_program_text || !printable(text)) {
        error.reason = "'program' wants at most 64 printable characters, once";
        return false;
    }
    heading_.program = std::string(text);
    return true;
}

bool ScriptReader::read_timed_line(std::string_view line, Event& event, bool& has_event, ScriptError& error) {
    const Words words = split_words(line);
    std::int64_t time_ns = 0;
    if (!parse_time(words[0], time_ns)) {
        error.reason = "'" + std::string(words[0]) + "' is not a time in milliseconds";
        return false;
    }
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
        const std::size_t event_end =
            static_cast<std::size_t>(words[1].data() - line.data()) + words[1].size();
        if (!parse_event(words, line.substr(event_end), screen_, entry.event, error.reason)) {
            return false;
        }
    }
    if (!order_.accept(entry, error.reason)) {
        return false;
    }
    previous_time_ns_ = time_ns;
    has_events_ = true;
    if (entry.is_mark) {
        has_mark_ = true;
        mark_ = entry.mark;
    } else {
        has_event = true;
        event = std::move(entry.event);
    }
    return true;
}

bool ScriptReader::read_line(std::string_view line, Event& event, bool& has_event, ScriptError& error) {
    ++line_number_;
    has_event = false;
    has_mark_ = false;
    const Words words = split_words(line);
    if (words.empty() || words[0].front() == '#') {
        return true;
    }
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
