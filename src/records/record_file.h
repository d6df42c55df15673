// The record file "high.dat" and the thumbnails, loaded at start-up.
//
// "high.dat" holds the best score of each mode as an int32, little-endian,
// at the byte offsets 0 (ESCAPE), 384 (SURVIVAL) and 896 (MAXRUN). Nothing
// else in the file is read or written; a value is written alone, so the file
// grows only as far as the furthest value ever written into it, and bytes a
// read would take from beyond its end count as zero.
#pragma once

#include <cstdint>

#include "model/game_records.h"
#include "platform/platform.h"

// Reads best[0..2] from "high.dat" (creating an empty one where there is no
// file of that name) and loads "high0.bmp" .. "high2.bmp" into the thumbnails,
// after taking an import asked for (import_at_next_load) and settling what a
// save killed midway left behind (settle_picture).
// Whatever cannot be opened or read leaves its part as it was: the scores at
// 0, a thumbnail black.
void load_records(RecordTable& records);

namespace records {

constexpr const char* record_file_name = "high.dat";

constexpr std::int64_t best_score_offset[mode_count] = {0, 384, 896};

// "high" + the mode number in decimal + ".bmp".
struct ThumbnailFileName {
    char text[16];
};
ThumbnailFileName thumbnail_file_name(std::uint8_t mode);

// A best score as "high.dat" holds it. Known when it was read, and when
// there is no record file at all (nothing stored counts as 0); unknown when
// there is a record file that could not be opened or read.
struct StoredScore {
    bool known = false;
    std::int32_t value = 0;
};

// "high.dat", open for the length of one operation. Opening tries, in this
// order: for reading and writing, keeping the content; creating a new empty
// file, only where nothing of that name exists; for reading only. A name
// that is not a regular file (a directory, a pipe, a device) counts as no
// record file: it is neither read nor written.
class RecordFile {
public:
    RecordFile();
    enum class Opening : std::uint8_t {
        for_reading,  // only an existing file, for reading alone
        only_new,     // only a new empty file, made where nothing of that name exists
    };
    explicit RecordFile(Opening opening, const char* name = record_file_name);

    bool is_open() const { return file_.is_open(); }
    bool is_writable() const { return file_.is_writable(); }
    // Nothing of that name is there (when the file is not open).
    bool holds_no_file() const { return absent_; }
    // The length in bytes; -1 when it cannot be told.
    std::int64_t size() const { return platform::file_size(file_); }

    // Keeps other games from saving until this file is closed. Where the
    // file system has no locks, this goes on without one (false).
    bool lock() const;

    // The score of the mode; bytes beyond the end of the file count as zero.
    StoredScore read_score(std::uint8_t mode) const;

    // Writes the four bytes of the score at the mode's offset and nothing
    // else (a gap up to the offset reads back as zero bytes), and puts them
    // on the disk. False when that could not be done.
    bool write_score(std::uint8_t mode, std::int32_t score) const;

private:
    platform::File file_;
    bool absent_ = false;  // no record file of that name
};

// A picture is staged under a name that carries its score's 32 bits.
constexpr std::uint32_t picture_tag(std::int32_t score) { return static_cast<std::uint32_t>(score); }

// What an earlier save of the mode, killed between its picture and the
// picture's place, left behind: the picture of the stored score takes its
// place, any other is removed. `locked`: this game holds the record file's lock.
void settle_picture(const RecordFile& file, std::uint8_t mode, const StoredScore& stored, bool locked);

}  // namespace records
