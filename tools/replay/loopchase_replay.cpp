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
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/internal/headless.h"
#include "replay/script.h"
#include "play/run_loop.h"
#include "shell/game.h"
#include "trace.h"

namespace {

constexpr const char* program = "loopchase-replay";
constexpr int status_not_written = 4;
constexpr std::int64_t default_limit_after_last_line_ns = 600'000LL * 1'000'000;

struct Options {
    std::optional<double> seed;
    std::string directory;
    std::string trace_file;
    bool has_limit = false;
    std::int64_t limit_ns = 0;
    std::string script_file;
};

replay::TraceWriter trace;

[[noreturn]] void usage_error(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nusage: %s [--seed N] [--dir DIR] [--trace FILE] [--limit MS] SCRIPT\n", program,
                 message.c_str(), program);
    std::exit(2);
}

bool parse_number(const char* text, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0 && std::isfinite(value);
}

Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                usage_error(argument + " needs a value");
            }
            return argv[++i];
        };
        if (argument == "--seed") {
            double seed = 0.0;
            if (!parse_number(value(), seed)) {
                usage_error("--seed wants a number");
            }
            options.seed = seed;
        } else if (argument == "--dir") {
            options.directory = value();
        } else if (argument == "--trace") {
            options.trace_file = value();
        } else if (argument == "--limit") {
            double ms = 0.0;
            if (!parse_number(value(), ms) || ms < 0.0 || ms > 1e12) {
                usage_error("--limit wants a number of milliseconds");
            }
            options.has_limit = true;
            options.limit_ns = std::llround(ms * 1e6);
        } else if (argument.size() > 1 && argument[0] == '-') {
            usage_error("unknown option " + argument);
        } else if (options.script_file.empty()) {
            options.script_file = argument;
        } else {
            usage_error("only one script, please");
        }
    }
    if (options.script_file.empty()) {
        usage_error("no script given");
    }
    return options;
}

// A script read line by line, so that however long it is only one line is
// held at a time.
class ScriptFile {
public:
    explicit ScriptFile(const std::string& name) : file_(std::fopen(name.c_str(), "r")) {}
    ~ScriptFile() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;

    bool is_open() const { return file_ != nullptr; }

    // A regular file reads the same a second time; a pipe does not.
    bool can_be_read_again() const {
        struct stat status {};
        return ::fstat(::fileno(file_), &status) == 0 && S_ISREG(status.st_mode);
    }

    // The line of the event that next() gave last.
    int line_number() const { return line_number_; }

    // The next event; false at the end of the script or at its first fault,
    // which error() then describes (line 0 for a fault of reading).
    bool next(platform::headless::Event& event) {
        bool has_event = false;
        std::string_view line;
        while (!has_event) {
            if (!next_line(line)) {
                return false;
            }
            if (!reader_.read_line(line, event, has_event, error_)) {
                failed_ = true;
                return false;
            }
        }
        return true;
    }

    bool failed() const { return failed_; }
    const replay::ScriptError& error() const { return error_; }
    const std::optional<double>& seed() const { return reader_.seed(); }

private:
    // The next line without its new-line character; false at the end.
    bool next_line(std::string_view& line) {
        for (;;) {
            const char* start = buffer_ + begin_;
            const void* new_line = std::memchr(start, '\n', end_ - begin_);
            if (new_line != nullptr) {
                const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(new_line) - start);
                line = std::string_view(start, length);
                begin_ += length + 1;
                ++line_number_;
                return true;
            }
            if (at_end_) {
                if (begin_ == end_) {
                    return false;
                }
                line = std::string_view(start, end_ - begin_);
                begin_ = end_;
                ++line_number_;
                return true;
            }
            if (begin_ == 0 && end_ == sizeof buffer_) {
                error_ = {line_number_ + 1, "the line is too long"};
                failed_ = true;
                return false;
            }
            std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
            end_ += std::fread(buffer_ + end_, 1, sizeof buffer_ - end_, file_);
            if (std::ferror(file_) != 0) {
                error_ = {0, "cannot read the script"};
                failed_ = true;
                return false;
            }
            at_end_ = std::feof(file_) != 0;
        }
    }

    std::FILE* file_;
    replay::ScriptReader reader_;
    replay::ScriptError error_;
    int line_number_ = 0;
    bool failed_ = false;
    bool at_end_ = false;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    char buffer_[1 << 16];
};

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
    if (trace.file == nullptr) {
        return;
    }
    replay::write_trace_line(trace, platform::headless::now_ns(), frame);
}

void count_visit() { ++trace.visit; }

std::int64_t limit_for_message_ns = 0;

// The events the game plays, from the script file or from the events held
// in memory, with screenshots named relative to the directory the program
// was started in.
struct ScriptedEvent {
    platform::headless::Event event;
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

bool next_scripted_event(platform::headless::Event& event) {
    ScriptedEvent scripted;
    if (!next_event_of_script(scripted)) {
        return false;
    }
    if (scripted.event.kind == platform::headless::EventKind::shot) {
        if (scripted.event.file.front() != '/') {
            scripted.event.file = start_directory + "/" + scripted.event.file;
        }
        pending_shot_lines.push_back(scripted.line);
    }
    event = std::move(scripted.event);
    return true;
}

void report_shot(const platform::headless::Event& event, bool written) {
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

[[noreturn]] void stop_at_limit() {
    if (trace.file != nullptr) {
        std::fflush(trace.file);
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
    platform::headless::Event event;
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
bool finish_trace(std::unique_ptr<std::FILE, int (*)(std::FILE*)>& trace_file, const Options& options) {
    if (!trace_file) {
        return true;
    }
    const bool written = std::fflush(trace_file.get()) == 0 && std::ferror(trace_file.get()) == 0;
    const bool closed = std::fclose(trace_file.release()) == 0;
    trace.file = nullptr;
    if (written && closed) {
        return true;
    }
    std::fprintf(stderr, "%s: %s: the trace could not be written\n", program, options.trace_file.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);
    script_name = options.script_file;

    std::int64_t last_line_ns = 0;
    ScriptFile first_reading(options.script_file);
    if (cannot_open(first_reading, options) || !check_script(first_reading, options, last_line_ns)) {
        return 2;
    }
    std::unique_ptr<ScriptFile> second_reading;
    if (first_reading.can_be_read_again()) {
        second_reading = std::make_unique<ScriptFile>(options.script_file);
        if (cannot_open(*second_reading, options)) {
            return 2;
        }
        playing_script = second_reading.get();
    }
    start_directory = current_directory();

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> trace_file(nullptr, std::fclose);
    if (!options.trace_file.empty()) {
        trace_file.reset(std::fopen(options.trace_file.c_str(), "w"));
        if (!trace_file) {
            std::fprintf(stderr, "%s: %s: cannot write the trace: %s\n", program, options.trace_file.c_str(),
                         std::strerror(errno));
            return 2;
        }
        std::setvbuf(trace_file.get(), nullptr, _IOFBF, 1 << 20);
        trace.file = trace_file.get();
    }
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) {
        std::fprintf(stderr, "%s: %s: cannot enter the directory: %s\n", program, options.directory.c_str(),
                     std::strerror(errno));
        return 2;
    }

    platform::headless::reset(options.seed.value_or(first_reading.seed().value_or(0.0)));
    limit_for_message_ns = options.has_limit ? options.limit_ns : last_line_ns + default_limit_after_last_line_ns;
    platform::headless::set_limit(limit_for_message_ns, stop_at_limit);
    platform::headless::set_event_source(next_scripted_event);
    set_marker_step_observer(note_marker_step);
    platform::headless::set_shot_observer(report_shot);
    set_frame_observer(write_frame);
    set_title_left_observer(count_visit);

    const int status = run_game();
    const bool trace_written = finish_trace(trace_file, options);
    if (!trace_written || something_not_written) {
        return status_not_written;
    }
    return status;
}
