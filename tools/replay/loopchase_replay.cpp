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
#include <signal.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "directories.h"
#include "exit_status.h"
#include "options.h"
#include "outcome.h"
#include "output_files.h"
#include "pack_command.h"
#include "recording_checks.h"
#include "platform/internal/headless.h"
#include "play/run_loop.h"
#include "play/state_check.h"
#include "records/recorded_scores.h"
#include "script_events.h"
#include "script_file.h"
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
using replay::game_screen;

constexpr std::int64_t default_limit_after_last_line_ns = 600'000LL * 1'000'000;

replay::TraceCounters trace;
replay::Summary summary;
// The trace's lines on their way to the file, while there is a trace.
replay::TracePipe* trace_pipe = nullptr;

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
                 playing_options->script_file.c_str(), frame, why.c_str());
    replay::print_verdict(*playing_options, "differs", frame);
    std::_Exit(replay::status_differs);
}

std::int64_t cut_ns = 0;

void say_cut() {
    std::fprintf(stderr, "%s: %s: the recording was cut short at %s, after frame %" PRId64
                         " of play; replayed to there\n",
                 program, playing_options->script_file.c_str(), milliseconds(cut_ns).c_str(), frames_of_play());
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
    playing_options = &options;

    std::int64_t last_line_ns = 0;
    ScriptFile first_reading(options.script_file, game_screen);
    std::unique_ptr<ScriptFile> second_reading;
    if (!replay::open_script(options, first_reading, second_reading, last_line_ns)) {
        const bool other_rules =
            first_reading.is_open() && !first_reading.failed() && !replay::refused_for_a_shot();
        return other_rules ? replay::status_other_rules : replay::status_malformed;
    }
    replay::OutputFile trace_file(nullptr, std::fclose);
    std::unique_ptr<replay::TracePipe> pipe;
    if (!options.trace_file.empty()) {
        if (!replay::open_trace(options, trace_file)) {
            return replay::status_malformed;
        }
        pipe = std::make_unique<replay::TracePipe>(trace_file.get());
        trace_pipe = pipe.get();
    }
    // A recording's name is taken from where the program was started.
    const std::string record_file = options.record_file.empty() || options.record_file.front() == '/'
                                        ? options.record_file
                                        : replay::current_directory() + "/" + options.record_file;
    replay::OutputFile summary_file(nullptr, std::fclose);
    replay::Directories directories;
    if (!replay::open_summary(options, summary_file) || !replay::enter_directories(options, directories)) {
        return replay::status_malformed;
    }
    replay::take_shots_in(directories);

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
    platform::headless::set_event_source(replay::next_scripted_event);
    set_marker_step_observer(note_marker_step);
    platform::headless::set_shot_observer(replay::report_shot);
    set_frame_observer(write_frame);
    set_title_left_observer(count_visit);

    const int status = run_game();
    platform::end_program();
    trace_pipe = nullptr;
    const bool trace_written = replay::finish_trace(pipe, trace_file, options);
    const bool summary_written = replay::finish_summary(summary, summary_file, options);
    if (first_reading.cut()) {
        say_cut();  // the game ended before the cut: its end was not recorded
        return replay::status_cut;
    }
    replay::print_verdict(options, replay::has_checks() ? "passed" : "unchecked");
    if (!trace_written || !summary_written || replay::some_shot_not_written()) {
        return replay::status_not_written;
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
        return replay::status_out_of_memory;
    }
}
