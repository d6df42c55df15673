// Staging a file's new content beside it, to be put in place later, and
// settling what programs killed in between left behind.
#include <dirent.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/internal/file_replace.h"
#include "platform/internal/files_posix.h"

namespace platform {
namespace detail {

// A staged content: a temporary file beside the target, or, where none can
// be made, the bytes in memory with the old content for a rewrite in place.
struct Staging {
    Target target;
    PendingFile pending;
    bool in_place = false;
    bool put = false;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> old;
};

// A rewrite in place that never came gives the room it took back.
void EndStaging::operator()(Staging* staging) const {
    if (staging->in_place && !staging->put) {
        give_back_in_place(staging->target, staging->old);
    }
    delete staging;
}

namespace {

bool stage_in_place(Staging& staging, std::span<const std::uint8_t> bytes) {
    staging.in_place = true;
    staging.bytes.assign(bytes.begin(), bytes.end());
    return prepare_in_place(staging.target, bytes.size(), staging.old);
}

struct StagedName {
    long process = 0;
    std::uint32_t tag = 0;
};

bool all_of(std::string_view text, std::string_view digits, std::size_t longest) {
    return !text.empty() && text.size() <= longest && text.find_first_not_of(digits) == std::string_view::npos;
}

// "." + stem + "." + process + "." + serial + "." + eight hex digits + ".tmp".
bool read_staged_name(std::string_view entry, std::string_view prefix, StagedName& staged) {
    constexpr std::string_view suffix = ".tmp";
    constexpr std::size_t tag_length = 9;  // the dot and eight digits
    if (entry.size() <= prefix.size() + tag_length + suffix.size() || !entry.starts_with(prefix) ||
        !entry.ends_with(suffix)) {
        return false;
    }
    const std::string_view middle = entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
    const std::string_view tag = middle.substr(middle.size() - tag_length);
    const std::string_view numbers = middle.substr(0, middle.size() - tag_length);
    const std::size_t dot = numbers.find('.');
    if (tag[0] != '.' || !all_of(tag.substr(1), "0123456789abcdef", 8) || dot == std::string_view::npos ||
        !all_of(numbers.substr(0, dot), "0123456789", 10) || !all_of(numbers.substr(dot + 1), "0123456789", 10)) {
        return false;
    }
    staged.process = std::strtol(std::string(numbers.substr(0, dot)).c_str(), nullptr, 10);
    staged.tag = static_cast<std::uint32_t>(std::strtoul(std::string(tag.substr(1)).c_str(), nullptr, 16));
    return staged.process > 0;
}

}  // namespace
}  // namespace detail

StagedFile stage_file(const char* name, std::span<const std::uint8_t> bytes, std::uint32_t tag,
                      StageOutcome& outcome) {
    using namespace detail;
    outcome = StageOutcome::failed;
    if (name == nullptr || *name == '\0') {
        return {};
    }
    auto staging = std::make_unique<Staging>();
    const TargetKind kind = find_target(name, staging->target);
    if (kind != TargetKind::found) {
        outcome = kind == TargetKind::no_file ? StageOutcome::no_file : StageOutcome::failed;
        return {};
    }
    if (create_beside(staging->target, staging->pending, tag)) {
        if (!write_pending(staging->target, staging->pending, bytes)) {
            return {};
        }
    } else if (errno != EACCES && errno != EPERM) {
        return {};  // a full disk or no descriptor left keeps the old file whole
    } else if (!stage_in_place(*staging, bytes)) {
        return {};
    }
    outcome = StageOutcome::staged;
    return FileAccess::adopt(staging.release());
}

bool put_staged_file(StagedFile& staged) {
    using namespace detail;
    Staging* const staging = FileAccess::staging(staged);
    if (staging == nullptr) {
        return false;
    }
    staging->put = staging->in_place ? write_in_place(staging->target, staging->bytes, staging->old)
                                     : rename_pending(staging->target, staging->pending);
    const bool put = staging->put;
    staging->put = true;  // a failed rewrite has already given the old content back
    FileAccess::end_staging(staged);
    return put;
}

void settle_staged_files(const char* name, std::uint32_t trusted_tag, bool every_one) {
    using namespace detail;
    struct CloseDirectory {
        void operator()(DIR* directory) const { ::closedir(directory); }
    };
    Target target;
    if (name == nullptr || *name == '\0' || find_target(name, target) != TargetKind::found) {
        return;
    }
    remove_leftovers(target);
    const std::unique_ptr<DIR, CloseDirectory> directory(::opendir(target.directory.c_str()));
    if (directory == nullptr) {
        return;
    }
    const std::string prefix = "." + temporary_stem(target.name) + ".";
    bool settled = false;
    while (const dirent* entry = ::readdir(directory.get())) {
        StagedName staged;
        if (!read_staged_name(entry->d_name, prefix, staged) ||
            (!every_one && is_other_living_process(staged.process))) {
            continue;
        }
        const int folder = ::dirfd(directory.get());
        if (!settled && staged.tag == trusted_tag &&
            ::renameat(folder, entry->d_name, folder, target.name.c_str()) == 0) {
            settled = true;
            sync_directory(target.directory);
        } else {
            ::unlinkat(folder, entry->d_name, 0);
        }
    }
}

}  // namespace platform
