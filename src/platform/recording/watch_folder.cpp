// The watched game's folder of its own under the system's temporary folder:
// named after the process that made it, removed when the program ends, on
// the signals that end a program from outside too, and, for a process that
// was killed outright, by the next watch.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/recording/hook_sets.h"

namespace platform::recording::watch_folder {
namespace {

constexpr std::string_view prefix = "loopchase-watch-";
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile std::sig_atomic_t signal_received = 0;

// The first signal asks the game to end at its next reading or wait; a
// second one, should the game not get there, ends it at once.
void note_signal(int signal_number) {
    if (signal_received != 0) {
        ::signal(signal_number, SIG_DFL);
        ::raise(signal_number);
        return;
    }
    signal_received = signal_number;
}

bool all_of(std::string_view text, std::string_view digits, std::size_t longest) {
    return !text.empty() && text.size() <= longest && text.find_first_not_of(digits) == std::string_view::npos;
}

// The process of "loopchase-watch-PID-XXXXXXXX", or 0 for another name.
long process_of(std::string_view name) {
    if (name.substr(0, prefix.size()) != prefix) {
        return 0;
    }
    name.remove_prefix(prefix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || !all_of(name.substr(0, dash), "0123456789", 9) ||
        name.substr(dash + 1).size() != 8 || !all_of(name.substr(dash + 1), "0123456789abcdef", 8)) {
        return 0;
    }
    return std::strtol(std::string(name.substr(0, dash)).c_str(), nullptr, 10);
}

bool is_dead(long process) { return process > 0 && ::kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH; }

// Only a real folder of this user, never a link, and only of a process
// that is gone.
void remove_if_stale(const std::filesystem::directory_entry& entry) {
    struct stat status {};
    const long process = process_of(entry.path().filename().native());
    if (process == 0 || ::lstat(entry.path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::getuid() || !is_dead(process)) {
        return;
    }
    std::error_code fault;
    std::filesystem::remove_all(entry.path(), fault);
}

void remove_stale(const std::filesystem::path& base) {
    std::error_code fault;
    std::filesystem::directory_iterator entries(base, fault);
    for (const std::filesystem::directory_iterator end; !fault && entries != end; entries.increment(fault)) {
        remove_if_stale(*entries);
    }
}

}  // namespace

bool make(std::filesystem::path& made) {
    std::error_code fault;
    const std::filesystem::path base = std::filesystem::temp_directory_path(fault);
    if (fault) {
        return false;
    }
    remove_stale(base);
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[48];
        std::snprintf(name, sizeof name, "loopchase-watch-%ld-%08x", static_cast<long>(::getpid()),
                      static_cast<unsigned>(entropy()));
        const std::filesystem::path candidate = base / name;
        if (std::filesystem::create_directory(candidate, fault)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, fault);
            made = candidate;
            return true;
        }
        if (fault && fault != std::errc::file_exists) {
            return false;
        }
    }
    return false;
}

// A signal the program was started with ignored (nohup's SIGHUP, a shell's
// SIGINT for a job in the background) stays ignored.
void end_on_signals() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : ending_signals) {
        struct sigaction before {};
        if (::sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
            ::sigaction(signal_number, &action, nullptr);
        }
    }
}

int ending_signal() { return signal_received; }

}  // namespace platform::recording::watch_folder
