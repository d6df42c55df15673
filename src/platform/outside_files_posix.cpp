// The command line's files, opened with flags that keep them from waiting on
// a pipe, taking over a terminal or staying open across an exec.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/internal/outside_files.h"

namespace platform::detail {
namespace {

constexpr int always = O_CLOEXEC | O_NOCTTY;
constexpr mode_t new_file_mode = 0666;  // narrowed by the umask

OutsideFile failure(int error) {
    OutsideFile opened;
    opened.error = error != 0 ? error : EIO;
    return opened;
}

// A script to replay may be a pipe whose writer comes later: that open
// waits, as any program reading a pipe does.
OutsideFile open_to_read_anything(const char* name) {
    const int descriptor = ::open(name, O_RDONLY | always);
    if (descriptor < 0) {
        return failure(errno);
    }
    OutsideFile opened;
    opened.file = ::fdopen(descriptor, "rb");
    if (opened.file == nullptr) {
        const int error = errno;
        ::close(descriptor);
        return failure(error);
    }
    return opened;
}

// Opened without waiting; kept only when it is a regular file, and only
// then emptied for writing.
OutsideFile open_regular(const char* name, bool for_writing) {
    const int flags = for_writing ? O_WRONLY | O_CREAT : O_RDONLY;
    const int descriptor = ::open(name, flags | always | O_NONBLOCK, new_file_mode);
    if (descriptor < 0) {
        const int error = errno;
        struct stat status {};
        const bool other_kind = ::stat(name, &status) == 0 && !S_ISREG(status.st_mode);
        return other_kind ? OutsideFile{} : failure(error);  // a pipe with no reader, a directory
    }
    struct stat status {};
    const bool regular = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    const int blocking = regular ? ::fcntl(descriptor, F_GETFL) : -1;
    if (!regular || blocking < 0 || ::fcntl(descriptor, F_SETFL, blocking & ~O_NONBLOCK) != 0 ||
        (for_writing && ::ftruncate(descriptor, 0) != 0)) {
        const int error = regular ? errno : 0;
        ::close(descriptor);
        OutsideFile refused;
        refused.error = error;
        return refused;
    }
    OutsideFile opened;
    opened.file = ::fdopen(descriptor, for_writing ? "wb" : "rb");
    if (opened.file == nullptr) {
        const int error = errno;
        ::close(descriptor);
        return failure(error);
    }
    return opened;
}

}  // namespace

OutsideFile open_outside_file(const char* name, OutsideUse use) {
    if (name == nullptr || *name == '\0') {
        return failure(ENOENT);
    }
    switch (use) {
        case OutsideUse::read_any:
            return open_to_read_anything(name);
        case OutsideUse::read_regular:
            return open_regular(name, false);
        case OutsideUse::write_regular:
            return open_regular(name, true);
    }
    return failure(EINVAL);
}

const char* why_not_opened(const OutsideFile& opened) {
    return opened.error == 0 ? "not a regular file" : std::strerror(opened.error);
}

bool names_standard_output(const char* name) {
    if (name == nullptr) {
        return false;
    }
    if (std::strcmp(name, "-") == 0) {
        return true;
    }
    struct stat named {};
    struct stat standard {};
    return ::fstat(STDOUT_FILENO, &standard) == 0 && !S_ISREG(standard.st_mode) && ::stat(name, &named) == 0 &&
           named.st_dev == standard.st_dev && named.st_ino == standard.st_ino;
}

}  // namespace platform::detail
