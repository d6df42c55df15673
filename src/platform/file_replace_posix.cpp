// Replacing a file's whole content on a POSIX file system: a temporary file
// beside the target, written, synced and renamed over it; in place where no
// temporary file can be made.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/internal/files_posix.h"

namespace platform {
namespace {

using detail::FileCall;
using detail::injected_fault;

struct Descriptor {
    int value = -1;
    Descriptor() = default;
    explicit Descriptor(int descriptor) : value(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (value >= 0) {
            ::close(value);
        }
    }
};

// The file to be replaced: a regular file already open for writing (the
// proof that the old file could have been rewritten), or a new name.
struct Target {
    std::string path;  // after following links
    std::string directory;
    std::string name;
    Descriptor old_file;
    struct stat old_status {};
};

void split_path(Target& target) {
    const std::size_t slash = target.path.rfind('/');
    if (slash == std::string::npos) {
        target.directory = ".";
        target.name = target.path;
    } else {
        target.directory = slash == 0 ? std::string("/") : target.path.substr(0, slash);
        target.name = target.path.substr(slash + 1);
    }
}

// The path a link leads to, whole; false for a link that leads nowhere or
// round in a circle.
bool follow_link(const char* name, std::string& path) {
    struct Free {
        void operator()(char* text) const { std::free(text); }
    };
    const std::unique_ptr<char, Free> resolved(::realpath(name, nullptr));
    if (resolved == nullptr) {
        return false;
    }
    path = resolved.get();
    return true;
}

// Where the new content goes, and whether the old file could be written.
bool find_target(const char* name, Target& target) {
    struct stat status {};
    bool exists = true;
    if (::lstat(name, &status) != 0) {
        if (errno != ENOENT) {
            return false;
        }
        exists = false;
        target.path = name;
    } else if (S_ISLNK(status.st_mode)) {
        if (!follow_link(name, target.path)) {
            return false;
        }
    } else if (S_ISREG(status.st_mode)) {
        target.path = name;
    } else {
        return false;  // a directory, a pipe, a device: no file's content goes there
    }
    split_path(target);
    if (target.name.empty()) {
        return false;
    }
    if (!exists) {
        return true;
    }
    // The path has no link left in it, so O_NOFOLLOW only catches a swap.
    target.old_file.value =
        ::open(target.path.c_str(), O_WRONLY | O_NOFOLLOW | detail::safe_open_flags);
    return target.old_file.value >= 0 && ::fstat(target.old_file.value, &target.old_status) == 0 &&
           S_ISREG(target.old_status.st_mode);
}

// Temporary files are named "." + name + "." + process id + "." + serial + ".tmp".
// The process id of a temporary file's name, or 0 when the entry is no
// temporary file of this target.
long process_of_leftover(std::string_view entry, std::string_view prefix) {
    constexpr std::string_view suffix = ".tmp";
    if (entry.size() <= prefix.size() + suffix.size() || entry.substr(0, prefix.size()) != prefix ||
        entry.substr(entry.size() - suffix.size()) != suffix) {
        return 0;
    }
    const std::string_view middle =
        entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
    const std::size_t dot = middle.find('.');
    const auto all_digits = [](std::string_view digits) {
        return !digits.empty() && digits.size() <= 10 &&
               digits.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (dot == std::string_view::npos || !all_digits(middle.substr(0, dot)) ||
        !all_digits(middle.substr(dot + 1))) {
        return 0;
    }
    return std::strtol(std::string(middle.substr(0, dot)).c_str(), nullptr, 10);
}

// Another program still running may be writing its own temporary file.
bool is_other_living_process(long process) {
    if (process <= 0 || process > INT_MAX || process == static_cast<long>(::getpid())) {
        return false;
    }
    return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

// Removes what a replacement of this target that was killed before its
// rename left behind.
void remove_leftovers(const Target& target) {
    struct CloseDirectory {
        void operator()(DIR* directory) const { ::closedir(directory); }
    };
    const std::unique_ptr<DIR, CloseDirectory> directory(::opendir(target.directory.c_str()));
    if (directory == nullptr) {
        return;
    }
    const std::string prefix = "." + target.name + ".";
    while (const dirent* entry = ::readdir(directory.get())) {
        const long process = process_of_leftover(entry->d_name, prefix);
        if (process > 0 && !is_other_living_process(process)) {
            ::unlinkat(::dirfd(directory.get()), entry->d_name, 0);
        }
    }
}

// A temporary file being written; removed again unless it took the target's place.
struct PendingFile {
    std::string path;
    Descriptor file;
    bool handed_over = false;

    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() {
        if (!handed_over && !path.empty()) {
            ::unlink(path.c_str());
        }
    }
};

bool create_beside(const Target& target, PendingFile& pending) {
    static std::atomic<unsigned> serial{0};
    constexpr int attempts = 100;
    constexpr mode_t new_file_mode = 0644;  // narrowed by the umask
    if (injected_fault(FileCall::temporary, target.path.c_str()) != 0) {
        return false;
    }
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::string path = target.directory + "/." + target.name + "." + std::to_string(::getpid()) +
                           "." + std::to_string(serial++) + ".tmp";
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                      new_file_mode);
        if (descriptor >= 0) {
            pending.path = std::move(path);
            pending.file.value = descriptor;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool write_all(int descriptor, std::span<const std::uint8_t> bytes, off_t offset) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::pwrite(descriptor, bytes.data() + written, bytes.size() - written,
                                       offset + static_cast<off_t>(written));
        if (count > 0) {
            written += static_cast<std::size_t>(count);
        } else if (count == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool sync_descriptor(int descriptor) {
    int result = 0;
    do {
        result = ::fsync(descriptor);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// Makes the rename itself last; a directory that cannot be synced changes
// nothing about the outcome.
void sync_directory(const std::string& directory) {
    const Descriptor descriptor(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.value >= 0) {
        sync_descriptor(descriptor.value);
    }
}

// The old file's permissions and, where this user may give them, its owner
// and group, so that whoever could write the old file can write the new one.
// False when the permissions cannot be set.
bool take_old_file_mode(const Target& target, int descriptor) {
    if (target.old_file.value < 0) {
        return true;
    }
    const int owner_kept = ::fchown(descriptor, target.old_status.st_uid, target.old_status.st_gid);
    (void)owner_kept;  // only root may give a file away
    return ::fchmod(descriptor, target.old_status.st_mode & 0777) == 0;
}

bool write_beside_and_rename(const Target& target, PendingFile& pending,
                             std::span<const std::uint8_t> bytes) {
    if (injected_fault(FileCall::temporary_write, target.path.c_str()) != 0 ||
        !write_all(pending.file.value, bytes, 0)) {
        return false;
    }
    if (!take_old_file_mode(target, pending.file.value) || !sync_descriptor(pending.file.value)) {
        return false;
    }
    const int descriptor = std::exchange(pending.file.value, -1);
    if (::close(descriptor) != 0 && errno != EINTR) {
        return false;
    }
    if (injected_fault(FileCall::rename, target.path.c_str()) != 0 ||
        ::rename(pending.path.c_str(), target.path.c_str()) != 0) {
        return false;
    }
    pending.handed_over = true;
    sync_directory(target.directory);
    return true;
}

// The new content over the old from its first byte, then cut to its length.
bool rewrite_in_place(const Target& target, std::span<const std::uint8_t> bytes) {
    const int descriptor = target.old_file.value;
    return injected_fault(FileCall::in_place, target.path.c_str()) == 0 &&
           write_all(descriptor, bytes, 0) &&
           ::ftruncate(descriptor, static_cast<off_t>(bytes.size())) == 0 &&
           sync_descriptor(descriptor);
}

}  // namespace

bool replace_file(const char* name, std::span<const std::uint8_t> bytes) {
    Target target;
    if (name == nullptr || *name == '\0' || !find_target(name, target)) {
        return false;
    }
    remove_leftovers(target);
    PendingFile pending;
    if (!create_beside(target, pending)) {
        // Only a directory that may not be written sends the picture back to
        // the plain rewrite; a full disk or no descriptor left keeps the old
        // file whole.
        const bool directory_not_writable = errno == EACCES || errno == EPERM;
        return directory_not_writable && target.old_file.value >= 0 && rewrite_in_place(target, bytes);
    }
    return write_beside_and_rename(target, pending, bytes);
}

}  // namespace platform
