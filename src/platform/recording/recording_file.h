// The file a recording goes to: a replay script when its name ends in
// ".script", else a packed recording (platform/internal/packed.h).
//
// A script's lines are written at every wait; a packed recording's entries
// are kept in a block that is written at the first wait a second after its
// first entry (of the virtual clock, or of the real one when the game runs
// slower than its virtual clock), so that a recording cut short by a
// crash or a kill replays to its last whole block (all but at most the
// last second of input), while a still pointer writes nothing. Nothing is
// ever written inside a frame.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/internal/packed.h"
#include "platform/internal/script.h"

namespace platform::recording {

// Virtual time from a block's first entry to its end.
inline constexpr std::int64_t block_period_ns = 1'000'000'000;

class RecordingFile {
public:
    RecordingFile() = default;
    ~RecordingFile();
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    // Takes the file, opened for writing; its name ends in ".script" for a
    // replay script.
    void open(std::FILE* file, const char* file_name);
    bool is_open() const { return file_ != nullptr; }
    bool is_packed() const { return packed_; }

    // What comes before the entries; given once, before the first write.
    void set_heading(const script::ScriptHeading& heading);
    // An entry, and the real clock when it came.
    void add(const script::Entry& entry, std::int64_t real_ns);
    // At a wait at `now_ns` of the virtual clock and `real_ns` of the real
    // one: writes what is due. False, with errno, when the file took less
    // than it was given.
    bool write_due(std::int64_t now_ns, std::int64_t real_ns);
    // Writes everything, ends a packed recording's stream, puts the frames of
    // play of its end (when it has one) into its header, and closes the file.
    bool close(std::optional<std::int64_t> frames_of_play);
    // Closes the file, writing nothing more.
    void abandon();

private:
    bool write(const void* bytes, std::size_t size);
    // What was written whole, and the file cut back to it after a fault,
    // so that the recording reads to there.
    long long whole_ = 0;
    bool write_packed(std::vector<std::uint8_t> bytes);

    std::FILE* file_ = nullptr;
    bool packed_ = false;
    bool heading_written_ = false;
    script::ScriptHeading heading_;
    std::string pending_;  // a script's lines
    std::vector<script::Entry> early_;  // before the first write
    std::unique_ptr<packed::Writer> writer_;
    std::int64_t first_pending_ns_ = 0;       // the time of the block's first entry
    std::int64_t first_pending_real_ns_ = 0;  // and the real clock's then
};

}  // namespace platform::recording
