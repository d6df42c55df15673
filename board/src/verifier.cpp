#include "verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "pages.h"
#include "replay/exit_status.h"

namespace board {
namespace {

constexpr int exec_failed = 127;
constexpr std::size_t message_limit = 300;

std::atomic<std::uint64_t> directory_counter{0};

std::string read_file(const std::filesystem::path& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// The last line of the replay's messages without its program name, kept
// short and printable.
std::string last_line(const std::string& text) {
    std::string line;
    std::istringstream in(text);
    for (std::string next; std::getline(in, next);) {
        if (!next.empty()) {
            line = next;
        }
    }
    const std::string prefix = "loopchase-replay: ";
    if (line.rfind(prefix, 0) == 0) {
        line.erase(0, prefix.size());
    }
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = ' ';
        }
    }
    return line.substr(0, message_limit);
}

void set_limit(int resource, rlim_t value) {
    const rlimit limit{value, value};
    setrlimit(resource, &limit);
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void become_replay(const Verifier& verifier, const std::vector<char*>& argv, const char* argv_directory,
                               int error_fd) {
    // The replay ends with the board: a board killed in the middle of a
    // verification leaves no replay behind (the thread that forks lives as
    // long as the board).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    set_limit(RLIMIT_CPU, static_cast<rlim_t>(verifier.limits.cpu_seconds));
    if (verifier.limits.memory_mb > 0) {
        set_limit(RLIMIT_AS, static_cast<rlim_t>(verifier.limits.memory_mb) << 20);
    }
    set_limit(RLIMIT_FSIZE, 4 << 20);
    set_limit(RLIMIT_CORE, 0);
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(null_fd, 1) < 0 || dup2(error_fd, 2) < 0) {
        _exit(exec_failed);
    }
    syscall(SYS_close_range, 3U, ~0U, 0U);
    // Only now: the board's own descriptors may lie above the bound.
    set_limit(RLIMIT_NOFILE, 64);
    // Whatever the replay writes stays in its folder.
    if (chdir(argv_directory) != 0) {
        _exit(exec_failed);
    }
    // A clean environment: the replay needs none of the board's.
    char path[] = "PATH=/usr/bin:/bin";
    char locale[] = "LC_ALL=C";
    char* environment[] = {path, locale, nullptr};
    execve(argv[0], argv.data(), environment);
    _exit(exec_failed);
}

// Waits for the child, killing it past the deadline; its status, or
// -signal.
int wait_for(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        if (pidfd >= 0) {
            pollfd fd{pidfd, POLLIN, 0};
            poll(&fd, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
        } else {
            usleep(2000);
        }
    }
    if (pidfd >= 0) {
        close(pidfd);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

struct Replayed {
    int status = 0;
    std::string message;
    std::string summary;
    bool started = false;
};

const char* recording_name(RecordingKind kind) {
    return kind == RecordingKind::packed ? "recording.lcr" : "recording.script";
}

// "FILE:LINE: reason" says "line LINE: reason", and "FILE: reason" says
// "reason": a reason names nothing of the board's folders.
std::string without_file(std::string message, const std::string& file) {
    for (std::size_t at; (at = message.find(file + ":")) != std::string::npos;) {
        const std::size_t after = at + file.size() + 1;
        const bool line = after < message.size() && message[after] >= '0' && message[after] <= '9';
        const bool blank = after < message.size() && message[after] == ' ';
        message.replace(at, file.size() + 1 + (blank ? 1 : 0), line ? "line " : "");
    }
    return message;
}

Replayed run_replay(const Verifier& verifier, const std::filesystem::path& directory, const RecordingFacts& facts) {
    Replayed replayed;
    const std::string dir = directory.string();
    const std::string summary = (directory / "summary").string();
    const std::string recording = (directory / recording_name(facts.kind)).string();
    // A text script's game ends soon after its last input; a packed
    // recording's input is not read here, so it has the whole of the limit.
    const std::int64_t play_ms =
        facts.kind == RecordingKind::text ? facts.play_ms : verifier.limits.max_play_ms;
    const std::string limit = std::to_string(play_ms + verifier.limits.grace_ms);
    std::vector<std::string> words = {verifier.replay, "--dir", dir, "--summary", summary, "--no-shots", "--limit",
                                      limit, recording};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const int error_fd = open((directory / "messages").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (error_fd < 0) {
        return replayed;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2 * verifier.limits.cpu_seconds + 5);
    const pid_t pid = fork();
    if (pid == 0) {
        become_replay(verifier, argv, dir.c_str(), error_fd);
    }
    close(error_fd);
    if (pid < 0) {
        return replayed;
    }
    replayed.status = wait_for(pid, deadline);
    replayed.started = replayed.status != exec_failed;
    replayed.message = without_file(last_line(read_file(directory / "messages", 64 * 1024)), recording);
    replayed.summary = read_file(directory / "summary", 4096);
    return replayed;
}

VerifyResult rejected(const std::string& reason) {
    VerifyResult result;
    result.decided = true;
    result.verdict.reason = reason;
    return result;
}

// What each of the replay's other ends says of the recording: the reason
// begins with its word, and the replay's last line follows where it names
// the fault.
struct Rejection {
    int status;
    const char* reason;
    bool with_message;
};

constexpr Rejection rejections[] = {
    {replay::status_malformed, "malformed: ", true},
    {replay::status_running, "never ends: ", true},
    {replay::status_out_of_memory, "runaway: the replay ran out of memory", false},
    {replay::status_differs, "differs: ", true},
    {replay::status_other_rules, "other rules: ", true},
    {replay::status_cut, "cut: ", true},
};

// The summary's numbers; false when it is not what the replay writes.
bool read_summary(const std::string& text, Verdict& verdict) {
    std::istringstream in(text);
    bool has_time = false;
    for (std::string key; in >> key;) {
        std::int64_t value = 0;
        if (!(in >> value)) {
            return false;
        }
        if (key == "time_ms") {
            verdict.length_ms = value;
            has_time = true;
        }
        // The summary names the modes as the board does.
        const int mode = mode_of(key);
        if (mode >= 0 && value >= 0 && value <= INT32_MAX) {
            verdict.scores[mode] = static_cast<std::int32_t>(value);
        }
    }
    return has_time;
}

}  // namespace

VerifyResult judge_replay(int status, const std::string& message, const std::string& summary) {
    if (status == replay::status_passed) {
        VerifyResult result;
        if (!read_summary(summary, result.verdict)) {
            result.problem = "the replay ended without its summary";
            return result;
        }
        result.decided = true;
        result.verdict.accepted = true;
        return result;
    }
    // The game ended but its summary could not be written: the board's
    // fault (its disk), no verdict.
    if (status == replay::status_not_written) {
        VerifyResult result;
        result.problem = "the replay could not write its summary: " + message;
        return result;
    }
    for (const Rejection& r : rejections) {
        if (status == r.status) {
            return rejected(r.with_message ? r.reason + message : std::string(r.reason));
        }
    }
    if (status == -SIGXCPU || status == -SIGKILL) {
        return rejected("runaway: the replay ran out of time");
    }
    if (status < 0) {
        return rejected("the replay failed (signal " + std::to_string(-status) + ")");
    }
    return rejected("the replay failed (status " + std::to_string(status) + "): " + message);
}

void remove_stale_folders(const std::string& work_root) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(work_root, error)) {
        const std::string name = entry.path().filename().string();
        const long pid = std::strtol(name.c_str(), nullptr, 10);
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::filesystem::remove_all(entry.path(), error);
        }
    }
}

VerifyResult verify(const Verifier& verifier, const std::string& id, const std::string& recording) {
    const RecordingFacts facts = examine_recording(recording, verifier.limits.max_play_ms);
    if (!facts.acceptable) {
        return rejected(facts.reason);
    }
    const std::filesystem::path directory =
        std::filesystem::path(verifier.work_root) /
        (std::to_string(getpid()) + "-" + std::to_string(directory_counter++) + "-" + id.substr(0, 16));
    std::error_code error;
    std::filesystem::remove_all(directory, error);
    VerifyResult result;
    if (!std::filesystem::create_directories(directory, error)) {
        result.problem = "cannot make " + directory.string();
        return result;
    }
    {
        std::ofstream out(directory / recording_name(facts.kind), std::ios::binary);
        out.write(recording.data(), static_cast<std::streamsize>(recording.size()));
        if (!out.flush()) {
            result.problem = "cannot write the recording into " + directory.string();
        }
    }
    if (result.problem.empty()) {
        const Replayed replayed = run_replay(verifier, directory, facts);
        result = replayed.started ? judge_replay(replayed.status, replayed.message, replayed.summary)
                                  : VerifyResult{false, {}, "cannot run " + verifier.replay};
    }
    std::filesystem::remove_all(directory, error);
    return result;
}

}  // namespace board
