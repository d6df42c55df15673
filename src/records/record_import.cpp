#include "records/record_import.h"

#include <string>
#include <utility>
#include <vector>

#include "model/game_records.h"
#include "platform/platform.h"
#include "records/record_file.h"

namespace records {
namespace {

// A picture file is far smaller; anything longer is not one of the game's.
constexpr std::int64_t largest_picture_bytes = 1 << 20;
constexpr int thumbnail_width = 160;
constexpr int thumbnail_height = 120;

std::vector<std::uint8_t> bytes_of(const std::string& name) {
    platform::FileOutcome outcome = platform::FileOutcome::failed;
    const platform::File file = platform::open_file(name.c_str(), platform::FileMode::read_only, outcome);
    const std::int64_t size = platform::file_size(file);
    if (!file.is_open() || size <= 0 || size > largest_picture_bytes) {
        return {};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (platform::read_file_at(file, 0, bytes) != size) {
        return {};
    }
    return bytes;
}

// The picture's bytes when the game's loader takes the file, else none.
std::vector<std::uint8_t> loadable_picture(const std::string& name) {
    const ImageBuffer probe = platform::create_image(thumbnail_width, thumbnail_height, 0);
    const bool loads = probe != nullptr && platform::load_bmp_into_image(name.c_str(), probe);
    platform::destroy_image(probe);
    return loads ? bytes_of(name) : std::vector<std::uint8_t>{};
}

// The imported score and picture of one mode into the kept records: the
// picture staged first, as a save does, or the kept one removed first, so
// that no step leaves a picture beside a score that is not its own.
bool take_mode(const RecordFile& kept, std::uint8_t mode, std::int32_t score, const std::string& folder) {
    const StoredScore stored = kept.read_score(mode);
    if (!stored.known || score <= stored.value || !kept.is_writable()) {
        return false;
    }
    const ThumbnailFileName name = thumbnail_file_name(mode);
    const char* const picture_name = name.text;
    const std::vector<std::uint8_t> picture = loadable_picture(folder + "/" + picture_name);
    platform::StageOutcome staging = platform::StageOutcome::failed;
    platform::StagedFile staged;
    if (!picture.empty()) {
        staged = platform::stage_file(picture_name, picture, picture_tag(score), staging);
        if (staging == platform::StageOutcome::failed) {
            return false;
        }
    } else if (!platform::remove_file(picture_name)) {
        return false;
    }
    if (kept.write_score(mode, score) && (!staged.is_staged() || platform::put_staged_file(staged))) {
        return true;
    }
    const bool put_back = kept.write_score(mode, stored.value);
    (void)put_back;  // nothing more can be done
    return false;
}

std::string& import_asked_for() {
    static std::string folder;
    return folder;
}

}  // namespace

void import_at_next_load(const char* folder) { import_asked_for() = folder != nullptr ? folder : ""; }

void take_import_asked_for() {
    const std::string folder = std::move(import_asked_for());
    import_asked_for().clear();
    if (!folder.empty()) {
        import_records(folder.c_str());
    }
}

std::uint32_t import_records(const char* folder) {
    const std::string from = folder;
    const RecordFile imported(RecordFile::Opening::for_reading, (from + "/" + record_file_name).c_str());
    if (!imported.is_open()) {
        return 0;
    }
    const RecordFile kept;
    const bool locked = kept.lock();
    std::uint32_t taken = 0;
    for (std::uint8_t mode = 0; mode < mode_count; ++mode) {
        const StoredScore score = imported.read_score(mode);
        settle_picture(kept, mode, kept.read_score(mode), locked);
        if (score.known && take_mode(kept, mode, score.value, from)) {
            taken |= 1u << mode;
        }
    }
    return taken;
}

}  // namespace records
