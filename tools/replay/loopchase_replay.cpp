// loopchase-replay: plays the whole game on the headless platform from a
// script of input on a virtual clock, and writes a trace of every frame.
//
//   loopchase-replay [--seed N] [--dir DIR] [--shots DIR] [--trace FILE] [--limit MS] [--verdict]
//                    [--record FILE] [--summary FILE] [--no-shots] RECORDING
//   loopchase-replay --pack SCRIPT FILE | --unpack FILE SCRIPT
//   loopchase-replay --help | --version
//
// The clock starts at the seed: --seed's, else the script's seed line's,
// else 0.
//
// Exit status: the game's own (0) when it ends; 2 for a bad command line or a
// script that cannot be read or has a malformed line; 3 when the game was
// still running as the virtual clock passed the limit; 4 when the game ended
// but a shot, the trace or the summary could not be written (a trace into a
// pipe closed early included); 5 when memory ran out; 6 when the game differs
// from the recording's checks; 7 for a recording of another rules version; 8
// for a recording cut short.
//
// The script is checked whole before the game starts. A regular file is
// then read again as the game plays, one line at a time; a script that
// cannot be read twice (a pipe) is held in memory from the first reading.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "options.h"
#include "outcome.h"
#include "pack_command.h"
#include "recording_checks.h"
#include "platform/internal/headless.h"
#include "platform/internal/outside_files.h"
#include "play/run_loop.h"
#include "play/state_check.h"
#include "records/recorded_scores.h"
#include "script_file.h"
#include "shots.h"
#include "shell/game.h"
#include "summary.h"
#include "trace.h"
#include "trace_pipe.h"

#ifndef LOOPCHASE_VERSION
#define LOOPCHASE_VERSION "unknown"
#endif

namespace {

using replay::Options;
using replay::program;
using replay::ScriptFile;

// The game's screen, which the script's mouse positions are to lie on.
constexpr platform::script::ScreenSize game_screen{game_screen_width, game_screen_height};

constexpr int status_not_written = 4;
constexpr int status_out_of_memory = 5;
constexpr std::int64_t default_limit_after_last_line_ns = 600'000LL * 1'000'000;

replay::TraceCounters trace;
replay::Summary summary;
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
    replay::note_frame(summary, frame);
    if (trace_pipe == nullptr) {
        return;
    }
    replay::copy_frame(trace, platform::headless::now_ns(), frame, trace_pipe->next());
    trace_pipe->send();
}

void count_visit() { ++trace.visit; }

std::int64_t limit_for_message_ns = 0;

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
    replay::ShotPlace place = replay::place_shot(scripted.event.file, shots_directory, game_directory);
    if (place.refusal != nullptr) {
        std::fprintf(stderr, "%s: %s:%d: shot %s: %s\n", program, script_name.c_str(), scripted.line,
                     replay::printable(scripted.event.file).c_str(), place.refusal);
        something_not_written = true;
        return false;
    }
    pending_shots.push_back({scripted.line, std::move(scripted.event.file)});
    scripted.event.file = std::move(place.path);
    return true;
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
                 replay::printable(shot.name).c_str(),
                 other_kind ? "not a regular file, left as it is" : "the picture could not be written");
    something_not_written = true;
}

// The record file as the recorded game found it, where none is stored.
void put_recorded_best_scores(const std::optional<platform::script::BestScores>& best) {
    if (!best.has_value()) {
        return;
    }
    const std::string note = records::note_on_recorded_scores(records::put_recorded_best_scores(*best), *best);
    if (!note.empty()) {
        std::fprintf(stderr, "%s: %s\n", program, note.c_str());
    }
}

const Options* playing_options = nullptr;

void drain_trace() {
    if (trace_pipe != nullptr) {
        trace_pipe->drain();
        std::fflush(nullptr);
    }
}

std::string milliseconds(std::int64_t ns) {
    char text[48];
    const std::int64_t fraction = ns % 1'000'000 / 10'000;
    if (fraction == 0) {
        std::snprintf(text, sizeof text, "%" PRId64 " ms", ns / 1'000'000);
    } else {
        std::snprintf(text, sizeof text, "%" PRId64 ".%02" PRId64 " ms", ns / 1'000'000, fraction);
    }
    return text;
}

[[noreturn]] void stop_at_difference(std::int64_t frame, const std::string& why) {
    drain_trace();
    std::fprintf(stderr, "%s: %s: differs from the recording at frame %" PRId64 " of play: %s\n", program,
                 script_name.c_str(), frame, why.c_str());
    replay::print_verdict(*playing_options, "differs", frame);
    std::_Exit(replay::status_differs);
}

std::int64_t cut_ns = 0;

void say_cut() {
    std::fprintf(stderr, "%s: %s: the recording was cut short at %s, after frame %" PRId64
                         " of play; replayed to there\n",
                 program, script_name.c_str(), milliseconds(cut_ns).c_str(), frames_of_play());
    replay::print_verdict(*playing_options, "cut");
}

[[noreturn]] void stop_at_cut() {
    drain_trace();
    say_cut();
    std::_Exit(replay::status_cut);
}

[[noreturn]] void stop_at_limit() {
    drain_trace();
    replay::print_verdict(*playing_options, "running");
    const std::int64_t ms = limit_for_message_ns / 1'000'000;
    const std::int64_t fraction = limit_for_message_ns % 1'000'000 / 1'000;
    if (fraction == 0) {
        std::fprintf(stderr, "%s: the game was still running at %" PRId64 " ms\n", program, ms);
    } else {
        std::fprintf(stderr, "%s: the game was still running at %" PRId64 ".%03" PRId64 " ms\n", program, ms,
                     fraction);
    }
    std::_Exit(replay::status_running);
}

}  // namespace

namespace {

using TraceFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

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
            replay::print_verdict(options, "malformed");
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
        replay::print_verdict(options, "malformed");
        return false;
    }
    if (script.cut_line() != 0) {
        std::fprintf(stderr, "%s: %s:%d: the last line is cut off; the game plays up to line %d\n", program,
                     options.script_file.c_str(), script.cut_line(), script.cut_line() - 1);
    }
    return replay::plays_these_rules(script.heading(), options);
}

// The trace goes to a regular file, or to standard output for "-" or a name
// of it; anything else (a pipe, a terminal, a device) is refused before the
// game starts. False after the message.
bool open_trace(const Options& options, TraceFile& trace_file) {
    const char* name = options.trace_file.c_str();
    const char* why = "";
    if (platform::detail::names_standard_output(name)) {
        const int copy = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        trace_file.reset(copy >= 0 ? ::fdopen(copy, "wb") : nullptr);
        why = std::strerror(errno);
        if (!trace_file && copy >= 0) {
            ::close(copy);
        }
    } else {
        const platform::detail::OutsideFile opened =
            platform::detail::open_outside_file(name, platform::detail::OutsideUse::write_regular);
        trace_file.reset(opened.file);
        why = platform::detail::why_not_opened(opened);
    }
    if (!trace_file) {
        std::fprintf(stderr, "%s: %s: cannot write the trace: %s\n", program, name, why);
        return false;
    }
    std::setvbuf(trace_file.get(), nullptr, _IOFBF, 1 << 20);
    return true;
}

// False, after a message, when any of the trace did not reach its file.
bool finish_trace(std::unique_ptr<replay::TracePipe>& pipe, TraceFile& trace_file, const Options& options) {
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

// The summary's file, opened before the game's folder is entered. False
// after the message.
bool open_summary(const Options& options, TraceFile& summary_file) {
    if (options.summary_file.empty()) {
        return true;
    }
    summary_file.reset(std::fopen(options.summary_file.c_str(), "w"));
    if (!summary_file) {
        std::fprintf(stderr, "%s: %s: cannot write the summary: %s\n", program, options.summary_file.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

// False, after a message, when the summary did not reach its file.
bool finish_summary(TraceFile& summary_file, const Options& options) {
    if (!summary_file) {
        return true;
    }
    const bool written = replay::write_summary(summary, platform::headless::now_ns(), summary_file.get()) &&
                         std::fflush(summary_file.get()) == 0;
    const bool closed = std::fclose(summary_file.release()) == 0;
    if (written && closed) {
        return true;
    }
    std::fprintf(stderr, "%s: %s: the summary could not be written\n", program, options.summary_file.c_str());
    return false;
}

// The folder of --shots as a whole path, taken before the game's folder is
// entered. False after the message.
bool find_shots_directory(const Options& options) {
    if (options.shots_directory.empty()) {
        return true;
    }
    struct Free {
        void operator()(char* text) const { std::free(text); }
    };
    const std::unique_ptr<char, Free> path(::realpath(options.shots_directory.c_str(), nullptr));
    struct stat status {};
    if (path == nullptr || ::stat(path.get(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        std::fprintf(stderr, "%s: %s: cannot write shots there: %s\n", program, options.shots_directory.c_str(),
                     path == nullptr ? std::strerror(errno) : "not a directory");
        return false;
    }
    shots_directory = path.get();
    return true;
}

// The game's folder entered, and the shots' folder known. False after the
// message.
bool enter_directories(const Options& options) {
    if (!find_shots_directory(options)) {
        return false;
    }
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) {
        std::fprintf(stderr, "%s: %s: cannot enter the directory: %s\n", program, options.directory.c_str(),
                     std::strerror(errno));
        return false;
    }
    game_directory = current_directory();
    if (shots_directory.empty()) {
        shots_directory = game_directory;
    }
    return true;
}

// The script, read whole and checked, then open for the game to read again
// where it can be. False after the message.
bool open_script(const Options& options, ScriptFile& first_reading, std::unique_ptr<ScriptFile>& second_reading,
                 std::int64_t& last_line_ns) {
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

int play(int argc, char** argv) {
    // A trace into a pipe whose reader has gone fails as any other write, and
    // so does a file past the size limit: the game plays on and is saved.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    int pack_status = 0;
    if (replay::run_pack_command(argc, argv, pack_status)) {
        return pack_status;
    }
    const Options options = replay::parse_options(argc, argv);
    script_name = options.script_file;
    playing_options = &options;

    std::int64_t last_line_ns = 0;
    ScriptFile first_reading(options.script_file, game_screen);
    std::unique_ptr<ScriptFile> second_reading;
    if (!open_script(options, first_reading, second_reading, last_line_ns)) {
        return first_reading.is_open() && !first_reading.failed() && !shot_refused ? replay::status_other_rules
                                                                                   : replay::status_malformed;
    }
    TraceFile trace_file(nullptr, std::fclose);
    std::unique_ptr<replay::TracePipe> pipe;
    if (!options.trace_file.empty()) {
        if (!open_trace(options, trace_file)) {
            return 2;
        }
        pipe = std::make_unique<replay::TracePipe>(trace_file.get());
        trace_pipe = pipe.get();
    }
    // A recording's name is taken from where the program was started.
    const std::string record_file = options.record_file.empty() || options.record_file.front() == '/'
                                        ? options.record_file
                                        : current_directory() + "/" + options.record_file;
    TraceFile summary_file(nullptr, std::fclose);
    if (!open_summary(options, summary_file) || !enter_directories(options)) {
        return 2;
    }

    // The record file as the recorded game found it, where there is none.
    put_recorded_best_scores(first_reading.best());
    platform::headless::reset(options.seed.value_or(first_reading.seed().value_or(0.0)));
    limit_for_message_ns = options.has_limit ? options.limit_ns : last_line_ns + default_limit_after_last_line_ns;
    cut_ns = first_reading.cut_ns();
    if (first_reading.cut() && cut_ns < limit_for_message_ns) {
        platform::headless::set_limit(cut_ns, stop_at_cut);
    } else {
        platform::headless::set_limit(limit_for_message_ns, stop_at_limit);
    }
    if (!options.record_file.empty()) {
        platform::label_recordings(rules_version, "replay " LOOPCHASE_VERSION);
        // The best scores the game is about to find in its record file.
        if (!platform::start_recording(record_file.c_str(), records::read_best_scores())) {
            return replay::status_malformed;
        }
    }
    replay::compare_checks(first_reading.marks(), stop_at_difference);
    platform::headless::set_event_source(next_scripted_event);
    set_marker_step_observer(note_marker_step);
    platform::headless::set_shot_observer(report_shot);
    set_frame_observer(write_frame);
    set_title_left_observer(count_visit);

    const int status = run_game();
    platform::end_program();
    const bool trace_written = finish_trace(pipe, trace_file, options);
    const bool summary_written = finish_summary(summary_file, options);
    if (first_reading.cut()) {
        say_cut();  // the game ended before the cut: its end was not recorded
        return replay::status_cut;
    }
    replay::print_verdict(options, replay::has_checks() ? "passed" : "unchecked");
    if (!trace_written || !summary_written || something_not_written) {
        return status_not_written;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return play(argc, argv);
    } catch (const std::bad_alloc&) {
        static const char message[] = "loopchase-replay: out of memory\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
        return status_out_of_memory;
    }
}
