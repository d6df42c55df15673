// Watching: a recording (packed, or a replay script) played in the window
// at the game's real pace. The game receives the recording's input on the
// virtual clock; the back end sleeps and presents for real, and the
// player's Esc ends the program. The game's checks are compared with the
// recording's: at the first difference the watch stops, naming the frame.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/internal/check_comparison.h"
#include "platform/internal/checks.h"
#include "platform/internal/outside_files.h"
#include "platform/internal/packed.h"
#include "platform/internal/script.h"
#include "platform/internal/timeline.h"
#include "platform/recording/hook_sets.h"

namespace platform::recording {
namespace {

// The watch goes on this long after the script's last event, for what the
// game draws after it; then the program ends.
constexpr Nanoseconds after_last_event_ns = 1000 * ns_per_ms;
// How often a wait looks at the player's Esc.
constexpr Nanoseconds esc_look_ns = 10 * ns_per_ms;
// A script longer than this (weeks of play) is not read.
constexpr long largest_script_bytes = 64L << 20;

struct Watcher {
    bool on = false;
    std::string file_name;
    double seed = 0.0;
    std::optional<script::BestScores> best;
    Nanoseconds end_ns = 0;
    bool cut = false;  // the recording stops at end_ns without the game's end
    timeline::Timeline script;
    checks::Comparison comparison;
};

Watcher& watcher() {
    static Watcher the_watcher;
    return the_watcher;
}

// The back end has just handled its events (a reading services it first).
void end_if_esc() {
    end_if_signalled();
    if (backend::key_held(scan::esc)) {
        end_now();
    }
}

// The script over and its last second shown, the program ends; a cut
// recording ends where it was cut, and says so.
void end_after_the_script(Watcher& w) {
    if (w.cut && w.script.now_ns > w.end_ns) {
        std::fprintf(stderr, "loopchase: %s: the recording was cut short here; watched to its last frame\n",
                     w.file_name.c_str());
        end_now(status_cut);
    }
    if (!timeline::has_pending(w.script) && w.script.now_ns > w.end_ns) {
        end_now();
    }
}

void take_check(const script::Mark& mark) {
    Watcher& w = watcher();
    if (const auto difference = w.comparison.take(mark)) {
        std::fprintf(stderr, "loopchase: %s: differs from the recording at frame %lld of play: %s; the watch stops\n",
                     w.file_name.c_str(), static_cast<long long>(difference->frame), difference->why.c_str());
        end_now(status_differs);
    }
}

void advance(Nanoseconds length) {
    Watcher& w = watcher();
    timeline::advance(w.script, length);
    end_after_the_script(w);
}

// False with the reason when the script cannot be read whole.
bool read_whole_file(const char* file_name, std::string& text, const char*& why) {
    const detail::OutsideFile opened = detail::open_outside_file(file_name, detail::OutsideUse::read_regular);
    why = detail::why_not_opened(opened);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(opened.file, std::fclose);
    if (!file) {
        return false;
    }
    why = "a fault of reading";
    char block[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, file.get());
        text.append(block, got);
        if (text.size() > static_cast<std::size_t>(largest_script_bytes)) {
            why = std::strerror(EFBIG);
            return false;
        }
        if (got < sizeof block) {
            return std::ferror(file.get()) == 0;
        }
    }
}

MouseReading mouse_reading(const MouseReading&) {
    end_if_esc();
    advance(timeline::reading_cost_ns);
    return timeline::mouse_reading(watcher().script.input);
}

bool key_down(int scan_code, bool) {
    end_if_esc();
    return timeline::key_held(watcher().script.input, scan_code);
}

bool key_stroke(bool) {
    end_if_esc();
    return timeline::take_stroke(watcher().script.input);
}

double clock_seconds(double) {
    const Watcher& w = watcher();
    return w.seed + static_cast<double>(w.script.now_ns) / 1e9;
}

bool set_mouse(int x, int y) {
    timeline::move_pointer(watcher().script.input, x, y);
    return false;  // the script has the pointer
}

// Sleeps of at most esc_look_ns, Esc looked at after each.
std::optional<Nanoseconds> sleep_until(Nanoseconds deadline, int done) {
    if (done > 0) {
        end_if_esc();
    }
    const Nanoseconds now = backend::now_ns();
    if (now >= deadline) {
        return std::nullopt;
    }
    return std::min(deadline, now + esc_look_ns);
}

void waited(Nanoseconds length) { advance(length); }

void finish() {}

const Hooks watcher_hooks{mouse_reading, key_down,    key_stroke, clock_seconds,
                          set_mouse,     sleep_until, waited,     finish};

}  // namespace

namespace {

// False, after one line, for a recording of rules other than the game's.
bool plays_these_rules(const script::ScriptHeading& heading, const char* file_name) {
    const std::optional<int> ours = recording_label().rules;
    if (!heading.rules.has_value() || !ours.has_value() || *heading.rules == *ours) {
        return true;
    }
    std::fprintf(stderr, "loopchase: %s: recorded by a game of rules version %d; this one plays rules version %d\n",
                 file_name, *heading.rules, *ours);
    return false;
}

}  // namespace

const Hooks* start_watcher(const char* file_name, script::ScreenSize screen, bool& other_rules) {
    other_rules = false;
    std::string text;
    const char* why = "";
    if (!read_whole_file(file_name, text, why)) {
        std::fprintf(stderr, "loopchase: %s: cannot read the script (%s)\n", file_name, why);
        return nullptr;
    }
    packed::Recording recording;
    std::string reason;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (!packed::read_recording({bytes, text.size()}, screen, recording, reason)) {
        if (recording.error_line > 0) {
            std::fprintf(stderr, "loopchase: %s:%d: %s\n", file_name, recording.error_line, reason.c_str());
        } else {
            std::fprintf(stderr, "loopchase: %s: %s\n", file_name, reason.c_str());
        }
        return nullptr;
    }
    if (!plays_these_rules(recording.heading, file_name)) {
        other_rules = true;
        return nullptr;
    }
    Watcher& w = watcher();
    w = Watcher{};
    w.file_name = file_name;
    std::vector<script::Event> events;
    if (recording.cut_line != 0) {
        std::fprintf(stderr, "loopchase: %s:%d: the last line is cut off; the game plays up to line %d\n",
                     file_name, recording.cut_line, recording.cut_line - 1);
    }
    std::vector<script::Mark> marks;
    for (script::Entry& entry : recording.entries) {
        if (entry.is_mark) {
            marks.push_back(entry.mark);
        } else if (entry.event.kind != script::EventKind::shot) {  // the window shows the screen
            events.push_back(std::move(entry.event));
        }
    }
    w.seed = recording.heading.seed.value_or(0.0);
    w.best = recording.heading.best;
    w.cut = recording.cut;
    w.end_ns = recording.cut ? recording.cut_ns : (events.empty() ? 0 : events.back().time_ns) + after_last_event_ns;
    timeline::load_events(w.script, std::move(events));
    w.comparison = checks::Comparison(std::move(marks));
    checks::set_check_taker(take_check);
    w.on = true;
    return &watcher_hooks;
}

std::optional<script::BestScores> watched_best_scores() {
    return watcher().on ? watcher().best : std::nullopt;
}

}  // namespace platform::recording

