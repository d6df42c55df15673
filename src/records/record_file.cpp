#include "records/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace records {
namespace {

struct OpenAttempt {
    int descriptor = -1;
    bool not_regular = false;  // the name exists but is no regular file
};

// O_NONBLOCK keeps the open of a pipe from waiting for a writer; it changes
// nothing for a regular file, the only kind that is kept open.
OpenAttempt open_regular_file(const char* name, int flags) {
    constexpr mode_t new_file_mode = 0666;  // narrowed by the umask
    const int descriptor =
        ::open(name, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, new_file_mode);
    if (descriptor < 0) {
        return {};
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return {-1, true};
    }
    return {descriptor, false};
}

}  // namespace

ThumbnailFileName thumbnail_file_name(std::uint8_t mode) {
    ThumbnailFileName name{};
    std::snprintf(name.text, sizeof name.text, "high%u.bmp", static_cast<unsigned>(mode));
    return name;
}

RecordFile::RecordFile() {
    // Creating only where nothing of that name exists means an existing file
    // that cannot be opened for writing is never emptied: it is read below.
    constexpr int attempts[] = {O_RDWR, O_RDWR | O_CREAT | O_EXCL, O_RDONLY};
    for (const int flags : attempts) {
        const OpenAttempt attempt = open_regular_file(record_file_name, flags);
        if (attempt.not_regular) {
            return;
        }
        if (attempt.descriptor >= 0) {
            descriptor_ = attempt.descriptor;
            writable_ = (flags & O_ACCMODE) == O_RDWR;
            return;
        }
    }
}

RecordFile::~RecordFile() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

std::int32_t RecordFile::read_int32(std::int64_t offset) const {
    unsigned char bytes[4] = {};
    std::size_t read_so_far = 0;
    while (descriptor_ >= 0 && read_so_far < sizeof bytes) {
        const ssize_t count =
            ::pread(descriptor_, bytes + read_so_far, sizeof bytes - read_so_far,
                    static_cast<off_t>(offset + static_cast<std::int64_t>(read_so_far)));
        if (count > 0) {
            read_so_far += static_cast<std::size_t>(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // end of file or a read error: the rest stays zero
        }
    }
    const std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) |
                                static_cast<std::uint32_t>(bytes[1]) << 8 |
                                static_cast<std::uint32_t>(bytes[2]) << 16 |
                                static_cast<std::uint32_t>(bytes[3]) << 24;
    return static_cast<std::int32_t>(value);
}

void RecordFile::write_int32(std::int64_t offset, std::int32_t value) const {
    if (!writable_) {
        return;
    }
    const auto bits = static_cast<std::uint32_t>(value);
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(bits & 0xFFu), static_cast<unsigned char>(bits >> 8 & 0xFFu),
        static_cast<unsigned char>(bits >> 16 & 0xFFu),
        static_cast<unsigned char>(bits >> 24 & 0xFFu)};
    std::size_t written = 0;
    while (written < sizeof bytes) {
        const ssize_t count =
            ::pwrite(descriptor_, bytes + written, sizeof bytes - written,
                     static_cast<off_t>(offset + static_cast<std::int64_t>(written)));
        if (count > 0) {
            written += static_cast<std::size_t>(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            return;  // the disk is full or the write failed: the score is lost
        }
    }
}

}  // namespace records

void load_records(RecordTable& records) {
    {
        const records::RecordFile file;
        if (file.is_open()) {
            for (std::uint8_t mode = 0; mode < mode_count; ++mode) {
                records.best[mode] = file.read_int32(records::best_score_offset[mode]);
            }
        }
    }
    for (std::uint8_t mode = 0; mode < mode_count; ++mode) {
        platform::load_bmp_into_image(records::thumbnail_file_name(mode).text,
                                      records.thumbnail[mode]);
    }
}
