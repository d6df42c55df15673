#include "records/record_file.h"

#include <array>
#include <cstdio>

#include "platform/platform.h"
#include "records/record_import.h"

namespace records {

using platform::FileOutcome;

ThumbnailFileName thumbnail_file_name(std::uint8_t mode) {
    ThumbnailFileName name{};
    std::snprintf(name.text, sizeof name.text, "high%u.bmp", static_cast<unsigned>(mode));
    return name;
}

// Creating only where nothing of that name exists means an existing file
// that cannot be opened for writing is never emptied: it is read instead.
// A creation that finds the name taken although the open before it found
// nothing lost a race with another game that made the file in between: the
// open is tried again, so that this game's save is not lost. When nothing
// opens, the name holds no record file only if both opens found no file and
// the creation found nothing in the way (a link that leads nowhere does not
// count as no file).
RecordFile::RecordFile() {
    constexpr int attempts = 3;
    FileOutcome for_writing = FileOutcome::failed;
    FileOutcome created = FileOutcome::failed;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        file_ = platform::open_file(record_file_name, platform::FileMode::read_write, for_writing);
        if (file_.is_open() || for_writing == FileOutcome::taken) {
            absent_ = for_writing == FileOutcome::taken;
            return;
        }
        file_ = platform::create_file(record_file_name, created);
        if (file_.is_open() || for_writing != FileOutcome::missing || created != FileOutcome::taken) {
            break;
        }
    }
    if (file_.is_open()) {
        return;
    }
    FileOutcome for_reading = FileOutcome::failed;
    file_ = platform::open_file(record_file_name, platform::FileMode::read_only, for_reading);
    absent_ = !file_.is_open() &&
              (for_reading == FileOutcome::taken ||
               (for_writing == FileOutcome::missing && for_reading == FileOutcome::missing &&
                created != FileOutcome::taken));
}

RecordFile::RecordFile(Opening opening, const char* name) {
    FileOutcome outcome = FileOutcome::failed;
    if (opening == Opening::for_reading) {
        file_ = platform::open_file(name, platform::FileMode::read_only, outcome);
        absent_ = !file_.is_open() && (outcome == FileOutcome::missing || outcome == FileOutcome::taken);
    } else {
        file_ = platform::create_file(name, outcome);
        absent_ = !file_.is_open() && outcome != FileOutcome::taken;
    }
}

bool RecordFile::lock() const { return platform::lock_file(file_); }

StoredScore RecordFile::read_score(std::uint8_t mode) const {
    if (!file_.is_open()) {
        return {absent_, 0};
    }
    std::array<std::uint8_t, 4> bytes{};
    if (mode >= mode_count || platform::read_file_at(file_, best_score_offset[mode], bytes) < 0) {
        return {};
    }
    return {true, platform::int32_from_little_endian(bytes)};
}

bool RecordFile::write_score(std::uint8_t mode, std::int32_t score) const {
    const std::array<std::uint8_t, 4> bytes = platform::little_endian_of_int32(score);
    return mode < mode_count && platform::write_file_at(file_, best_score_offset[mode], bytes) &&
           platform::sync_file(file_);
}

// A picture staged by a game that was killed before it took its place
// belongs to the stored score only when it carries that score: its score was
// written after it was staged.
void settle_picture(const RecordFile& file, std::uint8_t mode, const StoredScore& stored, bool locked) {
    if (file.is_open() && stored.known) {
        platform::settle_staged_files(thumbnail_file_name(mode).text, picture_tag(stored.value), locked);
    }
}

}  // namespace records

void load_records(RecordTable& records) {
    records::take_import_asked_for();
    {
        const records::RecordFile file;
        const bool locked = file.lock();
        for (std::uint8_t mode = 0; mode < mode_count; ++mode) {
            const records::StoredScore stored = file.read_score(mode);
            if (stored.known) {
                records.best[mode] = stored.value;
            }
            records::settle_picture(file, mode, stored, locked);
        }
    }
    for (std::uint8_t mode = 0; mode < mode_count; ++mode) {
        platform::load_bmp_into_image(records::thumbnail_file_name(mode).text,
                                      records.thumbnail[mode]);
    }
}
