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

// Reads best[0..2] from "high.dat" (creating an empty one where there is no
// file of that name) and loads "high0.bmp" .. "high2.bmp" into the thumbnails.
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

// "high.dat", open for the length of one operation. Opening tries, in this
// order: for reading and writing, keeping the content; creating a new empty
// file, only where no file of that name exists; for reading only. A name
// that is not a regular file (a directory, a pipe, a device) counts as a file
// that cannot be opened: it is neither read nor written.
class RecordFile {
public:
    RecordFile();
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    bool is_open() const { return descriptor_ >= 0; }

    // Four bytes at the offset as an int32; bytes beyond the end of the file
    // (or that cannot be read) count as zero. 0 when the file is not open.
    std::int32_t read_int32(std::int64_t offset) const;

    // Writes the four bytes at the offset and nothing else; a gap up to the
    // offset reads back as zero bytes. Does nothing unless open for writing.
    void write_int32(std::int64_t offset, std::int32_t value) const;

private:
    int descriptor_ = -1;
    bool writable_ = false;
};

}  // namespace records
