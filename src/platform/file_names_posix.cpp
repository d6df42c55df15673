// Names on a POSIX file system: whether two names lead to the same file,
// whether or not there is a file there yet, and removing a file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {
namespace {

// Links followed for one name before it counts as leading nowhere.
constexpr int most_links = 40;

std::deque<std::string> parts_of(const std::string& path) {
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string path;
    for (const std::string& part : parts) {
        path += "/" + part;
    }
    return path.empty() ? "/" : path;
}

std::string current_directory() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

bool read_link(const std::string& path, std::string& target) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            return false;
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The absolute path a name leads to, every link on the way and at its end
// followed as far as something is there; what is not there yet is taken by
// its name. Empty when the name cannot be told (links round in a circle).
std::string place_of(const char* name) {
    std::string start = name;
    if (start.empty() || start.front() != '/') {
        start = current_directory() + "/" + start;
    }
    std::deque<std::string> left = parts_of(start);
    std::vector<std::string> reached;
    int links = 0;
    while (!left.empty()) {
        const std::string part = left.front();
        left.pop_front();
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            if (!reached.empty()) {
                reached.pop_back();
            }
            continue;
        }
        reached.push_back(part);
        std::string target;
        struct stat status {};
        const std::string path = joined(reached);
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            continue;
        }
        if (++links > most_links || !read_link(path, target)) {
            return {};
        }
        reached.pop_back();
        if (!target.empty() && target.front() == '/') {
            reached.clear();
        }
        std::deque<std::string> more = parts_of(target);
        left.insert(left.begin(), more.begin(), more.end());
    }
    return joined(reached);
}

}  // namespace

bool same_file(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) {
        return false;
    }
    struct stat first {};
    struct stat second {};
    if (::stat(a, &first) == 0 && ::stat(b, &second) == 0) {
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }
    const std::string place = place_of(a);
    return !place.empty() && place == place_of(b);
}

bool remove_file(const char* name) {
    struct stat status {};
    if (name == nullptr || *name == '\0' || ::lstat(name, &status) != 0) {
        return name != nullptr && *name != '\0' && errno == ENOENT;
    }
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
        return false;
    }
    return ::unlink(name) == 0 || errno == ENOENT;
}

}  // namespace platform
