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
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/internal/file_replace.h"
#include "platform/internal/files_posix.h"

namespace platform {
namespace detail {
namespace {

// A picture rewritten in place is first read whole, to be put back on a fault.
constexpr off_t largest_in_place_bytes = 64 << 20;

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

}  // namespace

// Where the new content goes, and whether the old file could be written.
TargetKind find_target(const char* name, Target& target) {
    struct stat status {};
    bool exists = true;
    if (::lstat(name, &status) != 0) {
        if (errno != ENOENT) {
            return TargetKind::failed;
        }
        exists = false;
        target.path = name;
    } else if (S_ISLNK(status.st_mode)) {
        if (!follow_link(name, target.path)) {
            return errno == ENOENT || errno == ELOOP ? TargetKind::no_file : TargetKind::failed;
        }
    } else if (S_ISREG(status.st_mode)) {
        target.path = name;
    } else {
        return TargetKind::no_file;  // a directory, a pipe, a device: no file's content goes there
    }
    split_path(target);
    if (target.name.empty()) {
        return TargetKind::failed;
    }
    if (!exists) {
        return TargetKind::found;
    }
    // The path has no link left in it, so O_NOFOLLOW only catches a swap.
    target.old_file.value =
        ::open(target.path.c_str(), O_WRONLY | O_NOFOLLOW | detail::safe_open_flags);
    if (target.old_file.value < 0 && (errno == EISDIR || errno == ENXIO)) {
        return TargetKind::no_file;
    }
    if (target.old_file.value < 0 || ::fstat(target.old_file.value, &target.old_status) != 0) {
        return TargetKind::failed;
    }
    return S_ISREG(target.old_status.st_mode) ? TargetKind::found : TargetKind::no_file;
}

std::string temporary_stem(const std::string& name) {
    constexpr std::size_t longest_kept = 64;
    if (name.size() <= longest_kept) {
        return name;
    }
    std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    std::string stem = "~";
    for (int digit = 15; digit >= 0; --digit) {
        stem += "0123456789abcdef"[(hash >> (4 * digit)) & 0xFu];
    }
    return stem;
}

namespace {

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

}  // namespace

bool is_other_living_process(long process) {
    if (process <= 0 || process > INT_MAX || process == static_cast<long>(::getpid())) {
        return false;
    }
    return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

void remove_leftovers(const Target& target) {
    struct CloseDirectory {
        void operator()(DIR* directory) const { ::closedir(directory); }
    };
    const std::unique_ptr<DIR, CloseDirectory> directory(::opendir(target.directory.c_str()));
    if (directory == nullptr) {
        return;
    }
    const std::string prefix = "." + temporary_stem(target.name) + ".";
    while (const dirent* entry = ::readdir(directory.get())) {
        const long process = process_of_leftover(entry->d_name, prefix);
        if (process > 0 && !is_other_living_process(process)) {
            ::unlinkat(::dirfd(directory.get()), entry->d_name, 0);
        }
    }
}

namespace {

}  // namespace

namespace {

std::string tag_part(std::optional<std::uint32_t> tag) {
    if (!tag.has_value()) {
        return {};
    }
    char text[16];
    std::snprintf(text, sizeof text, ".%08x", static_cast<unsigned>(*tag));
    return text;
}

}  // namespace

bool create_beside(const Target& target, PendingFile& pending, std::optional<std::uint32_t> tag) {
    static std::atomic<unsigned> serial{0};
    constexpr int attempts = 100;
    constexpr mode_t new_file_mode = 0644;  // narrowed by the umask
    if (injected_fault(FileCall::temporary, target.path.c_str()) != 0) {
        return false;
    }
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::string path = target.directory + "/." + temporary_stem(target.name) + "." +
                           std::to_string(::getpid()) + "." + std::to_string(serial++) + tag_part(tag) + ".tmp";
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

namespace {

// The old file's permissions and, where this user may give them, its owner
// and group, so that whoever could write the old file can write the new one.
// False when the permissions cannot be set.
bool take_old_file_mode(const Target& target, int descriptor) {
    if (target.old_file.value < 0) {
        return true;
    }
    const int owner_kept = ::fchown(descriptor, target.old_status.st_uid, target.old_status.st_gid);
    (void)owner_kept;  // only root may give a file away
    return ::fchmod(descriptor, target.old_status.st_mode & 07777) == 0;  // set-id and sticky bits too
}

}  // namespace

bool write_pending(const Target& target, PendingFile& pending, std::span<const std::uint8_t> bytes) {
    if (injected_fault(FileCall::temporary_write, target.path.c_str()) != 0 ||
        !write_all(pending.file.value, bytes, 0)) {
        return false;
    }
    if (!take_old_file_mode(target, pending.file.value) || !sync_descriptor(pending.file.value)) {
        return false;
    }
    const int descriptor = std::exchange(pending.file.value, -1);
    return ::close(descriptor) == 0 || errno == EINTR;
}

bool rename_pending(const Target& target, PendingFile& pending) {
    if (injected_fault(FileCall::rename, target.path.c_str()) != 0 ||
        ::rename(pending.path.c_str(), target.path.c_str()) != 0) {
        return false;
    }
    pending.handed_over = true;
    sync_directory(target.directory);
    return true;
}

namespace {

// The whole old content, to be put back when a rewrite in place fails midway.
bool read_old_content(const Target& target, std::vector<std::uint8_t>& old) {
    const Descriptor reading(::open(target.path.c_str(), O_RDONLY | O_NOFOLLOW | safe_open_flags));
    struct stat status {};
    if (reading.value < 0 || ::fstat(reading.value, &status) != 0 || status.st_ino != target.old_status.st_ino ||
        status.st_size < 0 || status.st_size > largest_in_place_bytes) {
        return false;
    }
    old.resize(static_cast<std::size_t>(status.st_size));
    std::size_t filled = 0;
    while (filled < old.size()) {
        const ssize_t count = ::pread(reading.value, old.data() + filled, old.size() - filled,
                                      static_cast<off_t>(filled));
        if (count > 0) {
            filled += static_cast<std::size_t>(count);
        } else if (count == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Takes the room of `size` bytes before anything is overwritten; on a full
// disk the file is cut back to its old length, untouched.
bool take_room(int descriptor, std::size_t size, std::size_t old_size) {
    if (size <= old_size) {
        return true;
    }
    const int fault = ::posix_fallocate(descriptor, 0, static_cast<off_t>(size));
    if (fault == 0) {
        return true;
    }
    const int kept = ::ftruncate(descriptor, static_cast<off_t>(old_size));
    (void)kept;
    errno = fault;
    return false;
}

bool write_whole(int descriptor, std::span<const std::uint8_t> bytes) {
    return write_all(descriptor, bytes, 0) && ::ftruncate(descriptor, static_cast<off_t>(bytes.size())) == 0 &&
           sync_descriptor(descriptor);
}

}  // namespace

bool prepare_in_place(const Target& target, std::size_t size, std::vector<std::uint8_t>& old) {
    return target.old_file.value >= 0 && read_old_content(target, old) &&
           take_room(target.old_file.value, size, old.size());
}

bool write_in_place(const Target& target, std::span<const std::uint8_t> bytes,
                    const std::vector<std::uint8_t>& old) {
    const int descriptor = target.old_file.value;
    if (injected_fault(FileCall::in_place, target.path.c_str()) == 0 && write_whole(descriptor, bytes)) {
        return true;
    }
    give_back_in_place(target, old);
    return false;
}

void give_back_in_place(const Target& target, const std::vector<std::uint8_t>& old) {
    const bool restored = write_whole(target.old_file.value, old);
    (void)restored;  // the room was taken: the old content fits where it was
}

bool rewrite_in_place(const Target& target, std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> old;
    return prepare_in_place(target, bytes.size(), old) && write_in_place(target, bytes, old);
}

}  // namespace detail

bool replace_file(const char* name, std::span<const std::uint8_t> bytes) {
    using namespace detail;
    Target target;
    if (name == nullptr || *name == '\0' || find_target(name, target) != TargetKind::found) {
        return false;
    }
    remove_leftovers(target);
    PendingFile pending;
    if (!create_beside(target, pending, std::nullopt)) {
        // Only a directory that may not be written sends the picture back to
        // the plain rewrite; a full disk or no descriptor left keeps the old
        // file whole.
        const bool directory_not_writable = errno == EACCES || errno == EPERM;
        return directory_not_writable && target.old_file.value >= 0 && rewrite_in_place(target, bytes);
    }
    return write_pending(target, pending, bytes) && rename_pending(target, pending);
}

}  // namespace platform
