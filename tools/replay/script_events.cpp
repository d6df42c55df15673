#include "script_events.h"

#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "outcome.h"
#include "shots.h"

namespace replay {
namespace {

// The events the game plays, from the script file or from the events held
// in memory, with screenshots named in the shots' folder.
struct ScriptedEvent {
    platform::script::Event event;
    int line = 0;
};

ScriptFile* playing_script = nullptr;
std::vector<ScriptedEvent> held_events;
// A script refused for a shot under --no-shots: malformed, not of other rules.
bool shot_refused = false;
std::size_t next_held_event = 0;
std::string script_name;
std::string game_directory;
std::string shots_directory;

// The script line and name of each shot handed to the game and not taken yet.
struct PendingShot {
    int line = 0;
    std::string name;  // as the script gives it
};
std::deque<PendingShot> pending_shots;
bool something_not_written = false;

bool next_event_of_script(ScriptedEvent& scripted) {
    if (playing_script != nullptr) {
        if (!playing_script->next(scripted.event)) {
            return false;
        }
        scripted.line = playing_script->line_number();
        return true;
    }
    if (next_held_event >= held_events.size()) {
        return false;
    }
    scripted = std::move(held_events[next_held_event++]);
    return true;
}

// A shot the script may not take is named on standard error and left out;
// one it may take goes to its place in the shots' folder.
bool shot_may_be_taken(ScriptedEvent& scripted) {
    ShotPlace place = place_shot(scripted.event.file, shots_directory, game_directory);
    if (place.refusal != nullptr) {
        std::fprintf(stderr, "%s: %s:%d: shot %s: %s\n", program, script_name.c_str(), scripted.line,
                     printable(scripted.event.file).c_str(), place.refusal);
        something_not_written = true;
        return false;
    }
    pending_shots.push_back({scripted.line, std::move(scripted.event.file)});
    scripted.event.file = std::move(place.path);
    return true;
}

bool cannot_open(const ScriptFile& script, const Options& options) {
    if (script.is_open()) {
        return false;
    }
    std::fprintf(stderr, "%s: %s: cannot read the script: %s\n", program, options.script_file.c_str(),
                 script.why_not_open());
    return true;
}

// Reads the whole script once, checking every line; the events are kept
// when the script cannot be read a second time. False after the message.
bool check_script(ScriptFile& script, const Options& options, std::int64_t& last_line_ns) {
    const bool hold = !script.can_be_read_again();
    platform::script::Event event;
    while (script.next(event)) {
        last_line_ns = event.time_ns;
        if (options.no_shots && event.kind == platform::script::EventKind::shot) {
            std::fprintf(stderr, "%s: %s:%d: a shot, and --no-shots takes none\n", program,
                         options.script_file.c_str(), script.line_number());
            print_verdict(options, "malformed");
            shot_refused = true;
            return false;
        }
        if (hold) {
            held_events.push_back({event, script.line_number()});
        }
    }
    if (script.failed()) {
        if (script.error().line > 0) {
            std::fprintf(stderr, "%s: %s:%d: %s\n", program, options.script_file.c_str(), script.error().line,
                         script.error().reason.c_str());
        } else {
            std::fprintf(stderr, "%s: %s: %s\n", program, options.script_file.c_str(),
                         script.error().reason.c_str());
        }
        print_verdict(options, "malformed");
        return false;
    }
    if (script.cut_line() != 0) {
        std::fprintf(stderr, "%s: %s:%d: the last line is cut off; the game plays up to line %d\n", program,
                     options.script_file.c_str(), script.cut_line(), script.cut_line() - 1);
    }
    return plays_these_rules(script.heading(), options);
}

}  // namespace

bool open_script(const Options& options, ScriptFile& first_reading, std::unique_ptr<ScriptFile>& second_reading,
                 std::int64_t& last_line_ns) {
    script_name = options.script_file;
    if (cannot_open(first_reading, options) || !check_script(first_reading, options, last_line_ns)) {
        return false;
    }
    if (first_reading.can_be_read_again()) {
        second_reading = std::make_unique<ScriptFile>(options.script_file, game_screen);
        if (cannot_open(*second_reading, options)) {
            return false;
        }
        playing_script = second_reading.get();
    }
    return true;
}

bool refused_for_a_shot() { return shot_refused; }

void take_shots_in(const Directories& directories) {
    game_directory = directories.game;
    shots_directory = directories.shots;
}

bool next_scripted_event(platform::script::Event& event) {
    ScriptedEvent scripted;
    do {
        if (!next_event_of_script(scripted)) {
            return false;
        }
    } while (scripted.event.kind == platform::script::EventKind::shot && !shot_may_be_taken(scripted));
    event = std::move(scripted.event);
    return true;
}

void report_shot(const platform::script::Event& event, bool written) {
    PendingShot shot{0, event.file};
    if (!pending_shots.empty()) {
        shot = std::move(pending_shots.front());
        pending_shots.pop_front();
    }
    if (written) {
        return;
    }
    std::error_code error;
    const auto status = std::filesystem::status(event.file, error);
    const bool other_kind = !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
    std::fprintf(stderr, "%s: %s:%d: shot %s: %s\n", program, script_name.c_str(), shot.line,
                 printable(shot.name).c_str(),
                 other_kind ? "not a regular file, left as it is" : "the picture could not be written");
    something_not_written = true;
}

bool some_shot_not_written() { return something_not_written; }

}  // namespace replay
