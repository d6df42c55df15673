#include "records/record_file.h"

#include <array>
#include <cstdio>

#include "platform/platform.h"

namespace records {
namespace {

using platform::FileOutcome;

std::int32_t int32_of(const std::array<std::uint8_t, 4>& bytes) {
    const std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) |
                                static_cast<std::uint32_t>(bytes[1]) << 8 |
                                static_cast<std::uint32_t>(bytes[2]) << 16 |
                                static_cast<std::uint32_t>(bytes[3]) << 24;
    return static_cast<std::int32_t>(value);
}

std::array<std::uint8_t, 4> bytes_of(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits & 0xFFu), static_cast<std::uint8_t>(bits >> 8 & 0xFFu),
            static_cast<std::uint8_t>(bits >> 16 & 0xFFu),
            static_cast<std::uint8_t>(bits >> 24 & 0xFFu)};
}

}  // namespace

ThumbnailFileName thumbnail_file_name(std::uint8_t mode) {
    ThumbnailFileName name{};
    std::snprintf(name.text, sizeof name.text, "high%u.bmp", static_cast<unsigned>(mode));
    return name;
}

// Creating only where nothing of that name exists means an existing file
// that cannot be opened for writing is never emptied: it is read instead.
// When nothing opens, the name holds no record file only if both opens found
// no file and the creation found nothing in the way (a link that leads
// nowhere does not count as no file).
RecordFile::RecordFile() {
    FileOutcome for_writing = FileOutcome::failed;
    file_ = platform::open_file(record_file_name, platform::FileMode::read_write, for_writing);
    if (file_.is_open() || for_writing == FileOutcome::taken) {
        absent_ = for_writing == FileOutcome::taken;
        return;
    }
    FileOutcome created = FileOutcome::failed;
    file_ = platform::create_file(record_file_name, created);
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

void RecordFile::lock() const { platform::lock_file(file_); }

StoredScore RecordFile::read_score(std::uint8_t mode) const {
    if (!file_.is_open()) {
        return {absent_, 0};
    }
    std::array<std::uint8_t, 4> bytes{};
    if (mode >= mode_count || platform::read_file_at(file_, best_score_offset[mode], bytes) < 0) {
        return {};
    }
    return {true, int32_of(bytes)};
}

bool RecordFile::write_score(std::uint8_t mode, std::int32_t score) const {
    const std::array<std::uint8_t, 4> bytes = bytes_of(score);
    return mode < mode_count && platform::write_file_at(file_, best_score_offset[mode], bytes) &&
           platform::sync_file(file_);
}

}  // namespace records

void load_records(RecordTable& records) {
    {
        const records::RecordFile file;
        for (std::uint8_t mode = 0; mode < mode_count; ++mode) {
            const records::StoredScore stored = file.read_score(mode);
            if (stored.known) {
                records.best[mode] = stored.value;
            }
        }
    }
    for (std::uint8_t mode = 0; mode < mode_count; ++mode) {
        platform::load_bmp_into_image(records::thumbnail_file_name(mode).text,
                                      records.thumbnail[mode]);
    }
}
