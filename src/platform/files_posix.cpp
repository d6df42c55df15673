// Files on a POSIX file system: Linux, and the browser through Emscripten's
// file system (where flock may do nothing, which the callers allow for).
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/internal/files_posix.h"

namespace platform {
namespace detail {
namespace {
// Opens regular files as File objects that each own one descriptor, and sizes, reads, writes,
// syncs and locks them through it. Opening and creating share open_regular, which turns errno into
// a FileOutcome; the later operations get the descriptor back through FileAccess. Before its
// system call each of these operations asks injected_fault, which consults this one process-wide
// hook, so a failure can be produced without a real one.
FileCallHook file_call_hook = nullptr;
}  // namespace

void set_file_call_hook(FileCallHook hook) { file_call_hook = hook; }

// A fault is also left in errno, so callers treat it like a failed system call: a hook that
// returns ENOENT makes open_file report missing. Without a fault errno stays as it was.
int injected_fault(FileCall call, const char* name) {
    if (file_call_hook == nullptr) {
        return 0;
    }
    const int fault = file_call_hook(call, name);
    if (fault != 0) {
        errno = fault;
    }
    return fault;
}

}  // namespace detail

namespace {

using detail::FileAccess;
using detail::FileCall;
using detail::injected_fault;

// Missing means the path leads to nothing; taken means the name is occupied by something that
// cannot be opened or created as asked, such as EEXIST from create_file. Anything else, such as
// EACCES, is failed.
FileOutcome outcome_of_error(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return FileOutcome::missing;
        case EEXIST:
        case EISDIR:
        case ENXIO:  // a pipe with no reader, a device with no driver
        case ELOOP:
            return FileOutcome::taken;
        default:
            return FileOutcome::failed;
    }
}

// Opens with `flags` and keeps the descriptor only for a regular file.
File open_regular(const char* name, int flags, FileCall call, FileOutcome& outcome) {
    constexpr mode_t new_file_mode = 0666;  // narrowed by the umask
    outcome = FileOutcome::failed;
    if (name == nullptr || *name == '\0') {
        outcome = FileOutcome::missing;
        return {};
    }
    // Asked before the open, so an injected fault on create leaves no new file behind.
    if (injected_fault(call, name) != 0) {
        outcome = outcome_of_error(errno);
        return {};
    }
    const int descriptor = ::open(name, flags | detail::safe_open_flags, new_file_mode);
    if (descriptor < 0) {
        outcome = outcome_of_error(errno);
        return {};
    }
    // The descriptor is examined, not the name, so the answer holds for what was really opened
    // even if the name changes meanwhile. A directory opened read-only gets this far and is turned
    // away here.
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        outcome = FileOutcome::taken;
        return {};
    }
    outcome = FileOutcome::opened;
    // The access mode is a field, not a single bit, hence the mask: O_RDWR | O_CREAT | O_EXCL
    // still counts as writable.
    return FileAccess::adopt(descriptor, (flags & O_ACCMODE) == O_RDWR, name);
}

}  // namespace

File::~File() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

// The source is left with -1, so its destructor does not close a descriptor that now belongs to
// this object.
File::File(File&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      writable_(std::exchange(other.writable_, false)),
      name_(std::move(other.name_)) {}

File& File::operator=(File&& other) noexcept {
    // Without this test, moving a File onto itself would close the descriptor it goes on holding.
    if (this != &other) {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        descriptor_ = std::exchange(other.descriptor_, -1);
        writable_ = std::exchange(other.writable_, false);
        name_ = std::move(other.name_);
    }
    return *this;
}

File open_file(const char* name, FileMode mode, FileOutcome& outcome) {
    const int flags = mode == FileMode::read_write ? O_RDWR : O_RDONLY;
    return open_regular(name, flags, FileCall::open, outcome);
}

// O_EXCL fails on any name that exists, a link that leads nowhere included,
// so nothing is created through a link.
File create_file(const char* name, FileOutcome& outcome) {
    return open_regular(name, O_RDWR | O_CREAT | O_EXCL, FileCall::create, outcome);
}

// Failure is -1, so that 0 can mean an empty file.
std::int64_t file_size(const File& file) {
    struct stat status {};
    if (!file.is_open() || injected_fault(FileCall::read, FileAccess::name(file)) != 0 ||
        ::fstat(FileAccess::descriptor(file), &status) != 0 || status.st_size < 0) {
        return -1;
    }
    return static_cast<std::int64_t>(status.st_size);
}

// Returns the bytes read, fewer than asked only at the end of the file: 16 bytes wanted at offset
// 90 of a 100-byte file gives 10, then 0, so 10. An error gives -1 even if part of the buffer is
// already filled.
std::int64_t read_file_at(const File& file, std::int64_t offset, std::span<std::uint8_t> bytes) {
    if (!file.is_open() || offset < 0 || injected_fault(FileCall::read, FileAccess::name(file)) != 0) {
        return -1;
    }
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t count =
            ::pread(FileAccess::descriptor(file), bytes.data() + filled, bytes.size() - filled,
                    static_cast<off_t>(offset + static_cast<std::int64_t>(filled)));
        if (count > 0) {
            filled += static_cast<std::size_t>(count);
        } else if (count == 0) {
            break;  // the end of the file
        } else if (errno != EINTR) {
            return -1;
        }
    }
    return static_cast<std::int64_t>(filled);
}

// True only when every byte was taken; short writes continue where they stopped. After false, a
// first part may already be in the file.
bool write_file_at(const File& file, std::int64_t offset, std::span<const std::uint8_t> bytes) {
    if (!file.is_writable() || offset < 0 ||
        injected_fault(FileCall::write, FileAccess::name(file)) != 0) {
        return false;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count =
            ::pwrite(FileAccess::descriptor(file), bytes.data() + written, bytes.size() - written,
                     static_cast<off_t>(offset + static_cast<std::int64_t>(written)));
        if (count > 0) {
            written += static_cast<std::size_t>(count);
        } else if (count == 0 || errno != EINTR) {
            return false;  // the disk is full or the write failed
        }
    }
    return true;
}

bool sync_file(const File& file) {
    if (!file.is_open() || injected_fault(FileCall::sync, FileAccess::name(file)) != 0) {
        return false;
    }
    int result = 0;
    do {
        result = ::fsync(FileAccess::descriptor(file));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// Waits while another open of the file holds the lock. Nothing here unlocks; closing the
// descriptor does, so the lock normally lasts as long as the File.
bool lock_file(const File& file) {
    if (!file.is_open() || injected_fault(FileCall::lock, FileAccess::name(file)) != 0) {
        return false;
    }
    int result = 0;
    do {
        result = ::flock(FileAccess::descriptor(file), LOCK_EX);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

}  // namespace platform
