/*
 * Decides whether a shot may be written under a name from a script, and answers with either a path
 * or a refusal. The name is judged as text first; then, if something already lies at the path, by
 * what it is on disk. Nothing is opened or created here.
 */
#include "shots.h"

#include <sys/stat.h>

#include <algorithm>

#include "model/game_records.h"
#include "records/record_file.h"

namespace replay {
namespace {

bool is_control(char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, hence below 0x20, without
    // this cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

bool is_plain_name(std::string_view name) {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
           std::none_of(name.begin(), name.end(), is_control);
}

bool is_record_name(std::string_view name) {
    if (name == records::record_file_name) {
        return true;
    }
    for (std::uint8_t mode = 0; mode < mode_count; ++mode) {
        if (name == records::thumbnail_file_name(mode).text) {
            return true;
        }
    }
    return false;
}

// Device and inode together identify a file, so hard links to it compare equal whatever their
// names.
bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A name that, under another name, is one of the record files themselves.
bool is_a_record_file(const struct stat& status, const std::string& game_folder) {
    struct stat record {};
    // A record file that does not exist yet fails here and matches nothing.
    if (::stat((game_folder + "/" + records::record_file_name).c_str(), &record) == 0 && same_file(status, record)) {
        return true;
    }
    for (std::uint8_t mode = 0; mode < mode_count; ++mode) {
        const std::string path = game_folder + "/" + records::thumbnail_file_name(mode).text;
        if (::stat(path.c_str(), &record) == 0 && same_file(status, record)) {
            return true;
        }
    }
    return false;
}

}  // namespace

ShotPlace place_shot(std::string_view name, const std::string& folder, const std::string& game_folder) {
    ShotPlace place;
    if (!is_plain_name(name)) {
        place.refusal = "not a plain name in the shots' folder, refused";
        return place;
    }
    if (is_record_name(name)) {
        place.refusal = "the name of one of the game's record files, refused";
        return place;
    }
    std::string path = folder + "/" + std::string(name);
    struct stat status {};
    // lstat looks at the link itself, so one that points nowhere is refused too. It fails for a
    // name not yet in use, which is then accepted.
    if (::lstat(path.c_str(), &status) == 0) {
        if (S_ISLNK(status.st_mode)) {
            place.refusal = "a link, left as it is";
            return place;
        }
        // Catches a hard link to a record file, whose name passed the check above.
        if (is_a_record_file(status, game_folder)) {
            place.refusal = "one of the game's record files under another name, refused";
            return place;
        }
    }
    place.path = std::move(path);
    return place;
}

std::string printable(std::string_view name) {
    std::string shown(name);
    std::replace_if(shown.begin(), shown.end(), is_control, '?');
    return shown;
}

}  // namespace replay
