// The program entry's platform calls: window mode, recording, watching (each
// choosing the hooks of the core's readings and waits once), the temporary
// directory, the end.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/recording/hook_sets.h"

namespace platform {
namespace {

struct Entry {
    bool in_window = false;
    int rules_version = 0;
    std::string program_version;
    bool watching = false;
    bool exit_handler_set = false;
    std::filesystem::path temporary_directory;  // empty: none made
    std::filesystem::path directory_before;
};

// Made at the first call, which end_program_at_exit relies on to have the state exist before the
// handler is registered.
Entry& entry() {
    static Entry the_entry;
    return the_entry;
}

void end_at_exit() { end_program(); }

// The handler is set after the recorder or the watcher (started first) and
// the entry's state are made, so that it runs before they are destroyed.
void end_program_at_exit() {
    Entry& e = entry();
    if (!e.exit_handler_set) {
        e.exit_handler_set = true;
        std::atexit(end_at_exit);
    }
}

// The hooks chosen once, when they could start.
bool start_hooks(const recording::Hooks* started) {
    // The caller's argument has already run the start function by now, so the handler is
    // registered after it, even when the start gave null.
    end_program_at_exit();
    if (started != nullptr) {
        recording::use(*started);
    }
    return started != nullptr;
}

}  // namespace

void start_in_window() { entry().in_window = true; }

// The program version must not be null, since it is copied into a string. The recorder takes the
// label when it fixes its seed, so a later call no longer reaches that heading.
void label_recordings(int rules_version, const char* program_version) {
    entry().rules_version = rules_version;
    entry().program_version = program_version;
}

script::ScriptHeading recording::recording_label() {
    script::ScriptHeading heading;
    const Entry& e = entry();
    // A version outside the range, such as the initial 0, leaves the heading's own default in
    // place.
    if (e.rules_version >= 1 && e.rules_version <= script::largest_rules_version) {
        heading.rules = e.rules_version;
    }
    if (!e.program_version.empty()) {
        heading.program = e.program_version.substr(0, script::longest_program_text);
    }
    return heading;
}

bool start_recording(const char* file_name, const std::array<std::int32_t, 3>& best_at_start) {
    return start_hooks(recording::start_recorder(file_name, best_at_start));
}

WatchStart start_watching(const char* file_name, int screen_width, int screen_height) {
    bool other_rules = false;
    entry().watching = start_hooks(recording::start_watcher(file_name, {screen_width, screen_height}, other_rules));
    return entry().watching ? WatchStart::watching : other_rules ? WatchStart::other_rules : WatchStart::refused;
}

bool enter_temporary_directory() {
    Entry& e = entry();
    end_program_at_exit();
    std::error_code fault;
    e.directory_before = std::filesystem::current_path(fault);
    std::filesystem::path made;
    recording::watch_folder::end_on_signals();
    // A fault from reading the current directory stops here before any folder is made, as there
    // would be no directory to return to.
    if (fault || !recording::watch_folder::make(made)) {
        std::fprintf(stderr, "loopchase: cannot make a temporary directory for the game's files\n");
        return false;
    }
    std::filesystem::current_path(made, fault);
    if (fault) {
        std::filesystem::remove(made, fault);
        std::fprintf(stderr, "loopchase: cannot enter the temporary directory %s\n", made.c_str());
        return false;
    }
    // Stored only once the directory is entered, because end_program takes a path here as the
    // order to go back and delete it.
    e.temporary_directory = made;
    return true;
}

std::optional<std::array<std::int32_t, 3>> watched_best_scores() { return recording::watched_best_scores(); }

// May run more than once, as when end_now calls it and the exit handler follows. The hooks finish
// first, then the working directory is left before it is removed, and the cleared path makes a
// second pass skip the removal.
void end_program() {
    recording::hooks().finish();
    Entry& e = entry();
    if (!e.temporary_directory.empty()) {
        std::error_code fault;
        std::filesystem::current_path(e.directory_before, fault);
        std::filesystem::remove_all(e.temporary_directory, fault);
        e.temporary_directory.clear();
    }
}

namespace detail {
bool starts_in_window() { return entry().in_window; }
bool watching() { return entry().watching; }
}  // namespace detail

namespace recording {

[[noreturn]] void end_now(int status) {
    end_program();
    std::exit(status);
}

void end_if_signalled() {
    const int signal_number = watch_folder::ending_signal();
    if (signal_number == 0) {
        return;
    }
    // Done by hand because a process killed by a signal runs no exit handlers.
    end_program();
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    // Reached only if the raised signal did not end the process, for example while blocked. The
    // status follows the shell's custom: SIGINT, 2, gives 130.
    std::_Exit(128 + signal_number);
}

}  // namespace recording
}  // namespace platform
