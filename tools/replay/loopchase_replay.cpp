// loopchase-replay: plays the whole game on the headless platform from a
// script of input on a virtual clock, and writes a trace of every frame.
//
//   loopchase-replay [--seed N] [--dir DIR] [--trace FILE] [--limit MS] SCRIPT
//
// The clock starts at the seed: --seed's, else the script's seed line's,
// else 0.
//
// Exit status: the game's own (0) when it ends; 2 for a bad command line or a
// script that cannot be read or has a malformed line; 3 when the game was
// still running as the virtual clock passed the limit; 4 when the game ended
// but a shot or the trace could not be written.
//
// The script is checked whole before the game starts. A regular file is
// then read again as the game plays, one line at a time; a script that
// cannot be read twice (a pipe) is held in memory from the first reading.
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "options.h"
#include "platform/internal/headless.h"
#include "play/run_loop.h"
#include "records/recorded_scores.h"
#include "script_file.h"
#include "shell/game.h"
#include "trace.h"
#include "trace_pipe.h"

namespace {

using replay::Options;
using replay::program;
using replay::ScriptFile;

// The game's screen, which the script's mouse positions are to lie on.
constexpr platform::script::ScreenSize game_screen{game_screen_width, game_screen_height};

constexpr int status_not_written = 4;
constexpr std::int64_t default_limit_after_last_line_ns = 600'000LL * 1'000'000;

replay::TraceCounters trace;
// The trace's lines on their way to the file, while there is a trace.
replay::TracePipe* trace_pipe = nullptr;

std::string current_directory() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return ".";
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

void note_marker_step(const Player& player) {
    trace.mouse_x = player.mouse_x;
    trace.mouse_y = player.mouse_y;
    trace.buttons = player.buttons;
}

void write_frame(const FrameView& frame) {
    if (frame.frame == 1) {
        ++trace.run;
    }
    if (trace_pipe == nullptr) {
        return;
    }
    replay::copy_frame(trace, platform::headless::now_ns(), frame, trace_pipe->next());
    trace_pipe->send();
}

void count_visit() { ++trace.visit; }

std::int64_t limit_for_message_ns = 0;

// The events the game plays, from the script file or from the events held
// in memory, with screenshots named relative to the directory the program
// was started in.
struct ScriptedEvent {
    platform::script::Event event;
    int line = 0;
};

ScriptFile* playing_script = nullptr;
std::vector<ScriptedEvent> held_events;
std::size_t next_held_event = 0;
std::string script_name;
std::string start_directory;

// The script lines of the shots handed to the game and not taken yet.
std::deque<int> pending_shot_lines;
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

bool next_scripted_event(platform::script::Event& event) {
    ScriptedEvent scripted;
    if (!next_event_of_script(scripted)) {
        return false;
    }
    if (scripted.event.kind == platform::script::EventKind::shot) {
        if (scripted.event.file.front() != '/') {
            scripted.event.file = start_directory + "/" + scripted.event.file;
        }
        pending_shot_lines.push_back(scripted.line);
    }
    event = std::move(scripted.event);
    return true;
}

void report_shot(const platform::script::Event& event, bool written) {
    int line = 0;
    if (!pending_shot_lines.empty()) {
        line = pending_shot_lines.front();
        pending_shot_lines.pop_front();
    }
    if (written) {
        return;
    }
    std::error_code error;
    const auto status = std::filesystem::status(event.file, error);
    const bool other_kind = !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
    std::fprintf(stderr, "%s: %s:%d: shot %s: %s\n", program, script_name.c_str(), line, event.file.c_str(),
                 other_kind ? "not a regular file, left as it is" : "the picture could not be written");
    something_not_written = true;
}

// The record file as the recorded game found it, where none is stored.
void put_recorded_best_scores(const std::optional<replay::BestScores>& best) {
    if (!best.has_value()) {
        return;
    }
    const std::string note = records::note_on_recorded_scores(records::put_recorded_best_scores(*best), *best);
    if (!note.empty()) {
        std::fprintf(stderr, "%s: %s\n", program, note.c_str());
    }
}

[[noreturn]] void stop_at_limit() {
    if (trace_pipe != nullptr) {
        trace_pipe->drain();
        std::fflush(nullptr);
    }
    const std::int64_t ms = limit_for_message_ns / 1'000'000;
    const std::int64_t fraction = limit_for_message_ns % 1'000'000 / 1'000;
    if (fraction == 0) {
        std::fprintf(stderr, "%s: the game was still running at %" PRId64 " ms\n", program, ms);
    } else {
        std::fprintf(stderr, "%s: the game was still running at %" PRId64 ".%03" PRId64 " ms\n", program, ms,
                     fraction);
    }
    std::_Exit(3);
}

}  // namespace

namespace {

bool cannot_open(const ScriptFile& script, const Options& options) {
    if (script.is_open()) {
        return false;
    }
    std::fprintf(stderr, "%s: %s: cannot read the script: %s\n", program, options.script_file.c_str(),
                 std::strerror(errno));
    return true;
}

// Reads the whole script once, checking every line; the events are kept
// when the script cannot be read a second time. False after the message.
bool check_script(ScriptFile& script, const Options& options, std::int64_t& last_line_ns) {
    const bool hold = !script.can_be_read_again();
    platform::script::Event event;
    while (script.next(event)) {
        last_line_ns = event.time_ns;
        if (hold) {
            held_events.push_back({event, script.line_number()});
        }
    }
    if (script.failed()) {
        std::fprintf(stderr, "%s: %s:%d: %s\n", program, options.script_file.c_str(), script.error().line,
                     script.error().reason.c_str());
        return false;
    }
    return true;
}

// False, after a message, when any of the trace did not reach its file.
bool finish_trace(std::unique_ptr<replay::TracePipe>& pipe,
                  std::unique_ptr<std::FILE, int (*)(std::FILE*)>& trace_file, const Options& options) {
    if (!trace_file) {
        return true;
    }
    trace_pipe = nullptr;
    pipe.reset();
    const bool written = std::fflush(trace_file.get()) == 0 && std::ferror(trace_file.get()) == 0;
    const bool closed = std::fclose(trace_file.release()) == 0;
    if (written && closed) {
        return true;
    }
    std::fprintf(stderr, "%s: %s: the trace could not be written\n", program, options.trace_file.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = replay::parse_options(argc, argv);
    script_name = options.script_file;

    std::int64_t last_line_ns = 0;
    ScriptFile first_reading(options.script_file, game_screen);
    if (cannot_open(first_reading, options) || !check_script(first_reading, options, last_line_ns)) {
        return 2;
    }
    std::unique_ptr<ScriptFile> second_reading;
    if (first_reading.can_be_read_again()) {
        second_reading = std::make_unique<ScriptFile>(options.script_file, game_screen);
        if (cannot_open(*second_reading, options)) {
            return 2;
        }
        playing_script = second_reading.get();
    }
    start_directory = current_directory();

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> trace_file(nullptr, std::fclose);
    std::unique_ptr<replay::TracePipe> pipe;
    if (!options.trace_file.empty()) {
        trace_file.reset(std::fopen(options.trace_file.c_str(), "w"));
        if (!trace_file) {
            std::fprintf(stderr, "%s: %s: cannot write the trace: %s\n", program, options.trace_file.c_str(),
                         std::strerror(errno));
            return 2;
        }
        std::setvbuf(trace_file.get(), nullptr, _IOFBF, 1 << 20);
        pipe = std::make_unique<replay::TracePipe>(trace_file.get());
        trace_pipe = pipe.get();
    }
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) {
        std::fprintf(stderr, "%s: %s: cannot enter the directory: %s\n", program, options.directory.c_str(),
                     std::strerror(errno));
        return 2;
    }

    // The record file as the recorded game found it, where there is none.
    put_recorded_best_scores(first_reading.best());
    platform::headless::reset(options.seed.value_or(first_reading.seed().value_or(0.0)));
    limit_for_message_ns = options.has_limit ? options.limit_ns : last_line_ns + default_limit_after_last_line_ns;
    platform::headless::set_limit(limit_for_message_ns, stop_at_limit);
    platform::headless::set_event_source(next_scripted_event);
    set_marker_step_observer(note_marker_step);
    platform::headless::set_shot_observer(report_shot);
    set_frame_observer(write_frame);
    set_title_left_observer(count_visit);

    const int status = run_game();
    const bool trace_written = finish_trace(pipe, trace_file, options);
    if (!trace_written || something_not_written) {
        return status_not_written;
    }
    return status;
}
