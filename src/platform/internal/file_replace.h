// What replacing a file's content and staging a new content share on a
// POSIX file system: the target after following links, the temporary file
// beside it, and the careful writes.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::detail {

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

// What a name holds for a replacement.
enum class TargetKind : std::uint8_t {
    found,    // a regular file that may be written, or a new name
    no_file,  // a directory, a pipe, a device, a link to nothing: no content goes there
    failed,   // a regular file that may not be written, or a fault
};

TargetKind find_target(const char* name, Target& target);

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

// Temporary files are named "." + stem + "." + process id + "." + serial,
// then "." + the tag in eight hex digits for a staged content, then ".tmp".
// The stem is the target's name, or for a long name (which would make the
// temporary name too long for the file system) "~" and its hash.
std::string temporary_stem(const std::string& name);
bool create_beside(const Target& target, PendingFile& pending, std::optional<std::uint32_t> tag);

// Removes what a replacement of this target that was killed before its
// rename left behind (the temporary files without a tag).
void remove_leftovers(const Target& target);

// Another program still running may be writing its own temporary file.
bool is_other_living_process(long process);

bool write_all(int descriptor, std::span<const std::uint8_t> bytes, off_t offset);
bool sync_descriptor(int descriptor);
void sync_directory(const std::string& directory);

// Writes the new content into the temporary file with the old file's mode and
// puts it on the disk, closed.
bool write_pending(const Target& target, PendingFile& pending, std::span<const std::uint8_t> bytes);
// The temporary file takes the target's place.
bool rename_pending(const Target& target, PendingFile& pending);

// Rewriting in place, where no temporary file can be made: the old content
// is read whole and the room for the new one taken (the file may grow with
// zero bytes) before anything is overwritten; then the new content goes over
// the old from its first byte and the file is cut to its length. A write
// that fails midway puts the old content back.
bool prepare_in_place(const Target& target, std::size_t size, std::vector<std::uint8_t>& old);
bool write_in_place(const Target& target, std::span<const std::uint8_t> bytes,
                    const std::vector<std::uint8_t>& old);
// The old content back, the file cut to its old length.
void give_back_in_place(const Target& target, const std::vector<std::uint8_t>& old);
bool rewrite_in_place(const Target& target, std::span<const std::uint8_t> bytes);

}  // namespace platform::detail
