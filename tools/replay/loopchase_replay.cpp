// loopchase-replay: plays the whole game on the headless platform from a
// script of input on a virtual clock, and writes a trace of every frame.
//
//   loopchase-replay [--seed N] [--dir DIR] [--trace FILE] [--limit MS] SCRIPT
//
// Exit status: the game's own (0) when it ends; 2 for a bad command line or a
// script that cannot be read or has a malformed line; 3 when the game was
// still running as the virtual clock passed the limit.
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "play/run_loop.h"
#include "shell/game.h"
#include "trace.h"

namespace {

constexpr const char* program = "loopchase-replay";
constexpr std::int64_t default_limit_after_last_line_ns = 600'000LL * 1'000'000;

struct Options {
    double seed = 0.0;
    std::string directory;
    std::string trace_file;
    bool has_limit = false;
    std::int64_t limit_ns = 0;
    std::string script_file;
};

struct TraceWriter {
    std::FILE* file = nullptr;
    int run = 0;
    int visit = 0;
};

TraceWriter trace;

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
            if (!parse_number(value(), options.seed)) {
                usage_error("--seed wants a number");
            }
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
    const platform::headless::ScriptError& error() const { return error_; }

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
    platform::headless::ScriptReader reader_;
    platform::headless::ScriptError error_;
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

void write_frame(const FrameView& frame) {
    if (frame.frame == 1) {
        ++trace.run;
    }
    if (trace.file == nullptr) {
        return;
    }
    replay::write_trace_line(trace.file, trace.run, trace.visit, platform::headless::now_ns(), frame);
}

void count_visit() { ++trace.visit; }

std::int64_t limit_for_message_ns = 0;

// The events the game plays, from the script, with screenshots named
// relative to the directory the program was started in.
ScriptFile* playing_script = nullptr;
std::string start_directory;

bool next_scripted_event(platform::headless::Event& event) {
    if (!playing_script->next(event)) {
        return false;
    }
    if (event.kind == platform::headless::EventKind::shot && event.file.front() != '/') {
        event.file = start_directory + "/" + event.file;
    }
    return true;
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

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);

    // A first reading checks the whole script before the game starts.
    std::int64_t last_line_ns = 0;
    {
        ScriptFile script(options.script_file);
        if (!script.is_open()) {
            std::fprintf(stderr, "%s: %s: cannot read the script: %s\n", program, options.script_file.c_str(),
                         std::strerror(errno));
            return 2;
        }
        platform::headless::Event event;
        while (script.next(event)) {
            last_line_ns = event.time_ns;
        }
        if (script.failed()) {
            std::fprintf(stderr, "%s: %s:%d: %s\n", program, options.script_file.c_str(), script.error().line,
                         script.error().reason.c_str());
            return 2;
        }
    }
    ScriptFile script(options.script_file);
    if (!script.is_open()) {
        std::fprintf(stderr, "%s: %s: cannot read the script: %s\n", program, options.script_file.c_str(),
                     std::strerror(errno));
        return 2;
    }
    playing_script = &script;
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

    platform::headless::reset(options.seed);
    limit_for_message_ns = options.has_limit ? options.limit_ns : last_line_ns + default_limit_after_last_line_ns;
    platform::headless::set_limit(limit_for_message_ns, stop_at_limit);
    platform::headless::set_event_source(next_scripted_event);
    set_frame_observer(write_frame);
    set_title_left_observer(count_visit);

    const int status = run_game();
    if (trace.file != nullptr && std::fflush(trace.file) != 0) {
        std::fprintf(stderr, "%s: %s: the trace could not be written\n", program, options.trace_file.c_str());
    }
    return status;
}
