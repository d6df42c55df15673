// loopchase-board: the score board that believes a score only when the
// game's own replay of the recording reaches it.
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "guarded_server.h"
#include "options.h"
#include "rate_limit.h"
#include "routes.h"
#include "store.h"
#include "verifiers.h"

namespace {

// SIGINT and SIGTERM stop the server on a thread of their own; every other
// thread has them blocked.
sigset_t stop_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// Settles the paths the rest of the program uses, writing them back into the options: the work
// folder becomes absolute, and an empty database name becomes an sqlite file, for example
// sqlite:board-data/board.sqlite with the default data folder.
bool make_data_folder(board::Options& options) {
    std::error_code error;
    std::filesystem::create_directories(options.data, error);
    const std::filesystem::path work =
        options.work.empty() ? std::filesystem::path(options.data) / "work" : std::filesystem::path(options.work);
    std::filesystem::create_directories(work, error);
    if (error || access(work.c_str(), W_OK) != 0) {
        std::fprintf(stderr, "loopchase-board: %s: cannot make or write the data folder\n", options.data.c_str());
        return false;
    }
    options.verifier.work_root = std::filesystem::absolute(work).string();
    // main calls this before it makes the verifiers, so no replay of this process can be using a
    // folder there yet.
    board::remove_stale_folders(options.verifier.work_root);
    if (options.database.empty()) {
        options.database = "sqlite:" + (std::filesystem::path(options.data) / "board.sqlite").string();
    }
    return true;
}

// The replay program as a whole path, found once at the start: each replay
// runs in a folder of its own, where a relative name would name nothing. A
// bare name is looked for on PATH. False after the message.
bool find_replay(board::Options& options) {
    std::string& replay = options.verifier.replay;
    std::error_code error;
    if (replay.find('/') == std::string::npos) {
        const char* path = std::getenv("PATH");
        std::string folders = path != nullptr ? path : "/usr/bin:/bin";
        // Empty entries of PATH are stepped over: in /usr/local/bin::/bin the middle one has end
        // equal to start. For the last entry find gives npos, which min turns into the length, and
        // start then passes it and ends the loop.
        for (std::size_t start = 0; start <= folders.size();) {
            const std::size_t end = std::min(folders.find(':', start), folders.size());
            const std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / replay;
            if (end > start && access(candidate.c_str(), X_OK) == 0) {
                replay = candidate.string();
                break;
            }
            start = end + 1;
        }
    }
    // A bare name that PATH did not have is taken relative to the current folder here, and the
    // check below refuses it unless a program is there.
    replay = std::filesystem::absolute(replay, error).string();
    if (error || access(replay.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "loopchase-board: %s: the replay program cannot be run\n", replay.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    board::Options options = board::parse_options(argc, argv);
    // Comes after the options are parsed, so --help still works for root.
    if (geteuid() == 0) {
        std::fprintf(stderr, "loopchase-board: runs as a user without privileges, never as root\n");
        return 1;
    }
    // Set before the first folder is made, so that what the board creates is open to its own user
    // only.
    umask(077);
    signal(SIGPIPE, SIG_IGN);
    const sigset_t signals = stop_signals();
    // Threads inherit the mask of the thread that starts them, so this has to come before anything
    // that may start one. sigwait below also needs the signals blocked.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    if (!find_replay(options) || !make_data_folder(options)) {
        return 1;
    }
    const auto store = board::open_store(options.database, options.http_threads + options.verifier_threads + 2);
    if (!store) {
        return 1;
    }
    // Locals are destroyed in reverse order: the server goes first, then the board, the rate limit
    // and the verifiers, and the store they were given goes last.
    board::Verifiers verifiers(*store, options.verifier, options.verifier_threads);
    board::RateLimit rate_limit(options.submissions_per_minute);
    board::Board board{options, *store, verifiers, rate_limit,
                       options.web.empty() ? std::map<std::string, std::string>{}
                                           : board::read_web_files(options.web)};

    board::GuardedServer server(std::chrono::seconds(options.request_seconds),
                                options.trust_proxy ? 0 : options.connections_per_address);
    server.set_read_timeout(5);
    server.set_write_timeout(5);
    server.set_keep_alive_timeout(2);
    server.set_keep_alive_max_count(1000);
    server.set_payload_max_length(options.max_body);
    const int threads = options.http_threads;
    // httplib calls this when it starts to listen, and it deletes the pool itself.
    server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    board::add_routes(server, board);
    // Port 0: any free one (the tests' way), printed below.
    if (options.port == 0) {
        options.port = server.bind_to_any_port(options.host);
    } else if (!server.bind_to_port(options.host, options.port)) {
        options.port = -1;
    }
    // Covers both ways of binding, since a failed bind_to_any_port gives -1 too. The backlog can
    // be widened only now that the socket is listening.
    if (options.port <= 0 || !server.widen_backlog(SOMAXCONN)) {
        std::fprintf(stderr, "loopchase-board: cannot listen on %s:%d\n", options.host.c_str(), options.port);
        return 1;
    }
    std::printf("loopchase-board: listening on http://%s:%d/\n", options.host.c_str(), options.port);
    // Output to a pipe is buffered in full, so without the flush a program waiting to read the
    // port would not see it.
    std::fflush(stdout);
    std::thread stopper([&] {
        int signal_number = 0;
        sigwait(&signals, &signal_number);
        server.stop();
    });
    server.listen_after_bind();
    // Listening can also end without a signal, and the stopper would then wait in sigwait forever.
    // This wakes it, so the join returns; the handle stays valid until that join.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return 0;
}
