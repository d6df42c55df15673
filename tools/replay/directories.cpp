/*
 * Settles both folders as whole paths and moves the process into the game's. The order matters:
 * the shots' folder is resolved first, while a relative name still counts from the starting
 * directory, and the game's path is read back after the move. From then on relative file names
 * count from the game's folder, for the whole process.
 */
#include "directories.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace replay {
namespace {

// The folder of --shots as a whole path, taken before the game's folder is
// entered. False after the message.
bool find_shots_directory(const Options& options, std::string& shots_directory) {
    if (options.shots_directory.empty()) {
        return true;
    }
    struct Free {
        void operator()(char* text) const { std::free(text); }
    };
    // Given a null buffer, realpath allocates the result with malloc, hence the deleter that calls
    // free.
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

}  // namespace

std::string current_directory() {
    std::vector<char> buffer(4096);
    // ERANGE means the path did not fit: 4096 bytes become 8192, and so on.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return ".";
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

bool enter_directories(const Options& options, Directories& directories) {
    if (!find_shots_directory(options, directories.shots)) {
        return false;
    }
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) {
        std::fprintf(stderr, "%s: %s: cannot enter the directory: %s\n", program, options.directory.c_str(),
                     std::strerror(errno));
        return false;
    }
    directories.game = current_directory();
    if (directories.shots.empty()) {
        directories.shots = directories.game;
    }
    return true;
}

}  // namespace replay
