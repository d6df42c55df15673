// The packed recording (a ".lcr" file): what a replay script says, in a few
// bytes a second of play.
//
//   offset 0  4 bytes  0x89 'L' 'C' 'R'
//          4  1 byte   the format version, 2 (1 still reads)
//          5  1 byte   flags: 1 seed, 2 best scores, 4 rules version, 8 program
//          6  4 bytes  frames of play, little-endian; 0xFFFFFFFF while not known
//         10           the rules version (a number, see below), when flagged
//                      the seed, a little-endian float64, when flagged
//                      the best scores, three signed numbers, when flagged
//                      the program's version: a length byte (at most 64),
//                      then that many printable ASCII bytes, when flagged
//   then blocks, each a number of bytes (0 .. 1 MiB) and that many bytes.
//
// Numbers in the header are unsigned LEB128 (seven bits a byte, low bits
// first, at most ten bytes), signed ones zigzagged first (0, -1, 1, -2 as
// 0, 1, 2, 3).
//
// Each block is coded by the range coder (range_coder.h) on its own, the
// models going on from one block to the next. A block holds entries, each
// an entry kind, then the time since the entry before it (in 0.01 ms steps,
// the virtual clock's reading cost, or in frames of one of the game's paces,
// with nanoseconds beside only when a time is not whole steps; "the same as
// the last" in one bit), then its own fields: a mouse event its pointer
// move as the change from a guess (models.h), a key its scan code, a shot
// its file's name, a check its frame after the last one's and 16 bits of
// digest, an end its frame and 64 bits. A block ends with a block end, or
// with the stream's end after the last block. A recording whose last block
// ends with a block end was cut short there.
//
// Version 2 codes the same entries more tightly, with the same header: a
// time of frames of a pace and a rest, a check 250 frames of a run after
// the last one as one bit, a block's end as its time from a second after
// the block's first entry, a move's change from the guess that takes the
// hand's movement on, and the numbers of times and moves each with models
// of the size of the one before it. A reader reads both versions.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/internal/script.h"

namespace platform::packed {

using script::Entry;
using script::ScriptHeading;

// The version written; a reader reads every version from the first.
inline constexpr std::uint8_t format_version = 2;
inline constexpr std::size_t magic_size = 4;
inline constexpr std::uint8_t magic[magic_size] = {0x89, 'L', 'C', 'R'};
inline constexpr std::size_t frames_offset = 6;
inline constexpr std::uint32_t frames_not_known = 0xFFFFFFFFu;
// Limits of a reader: the whole file (some 30 hours of the pointer moving
// every frame), one block, the entries of one block, one shot's file name
// and all of them. The coder's least probability bounds the work a byte
// can ask for, so that with these no file keeps a reader long.
inline constexpr std::size_t largest_file = 16u << 20;
inline constexpr std::size_t largest_block = 1u << 20;
inline constexpr std::size_t most_block_entries = 1u << 16;
inline constexpr std::size_t longest_shot_name = 4096;
inline constexpr std::size_t most_shot_bytes = 1u << 20;

struct Header {
    ScriptHeading heading;
    std::optional<std::uint32_t> frames;  // of play, once the recording is finished
    std::uint8_t version = format_version;  // as read (a writer writes format_version)
};

// Whether these bytes begin as a packed recording does.
bool looks_packed(std::span<const std::uint8_t> bytes);

// The header's bytes.
std::vector<std::uint8_t> header_bytes(const Header& header);

// The four bytes of the frames field.
std::array<std::uint8_t, 4> frames_bytes(std::uint32_t frames);

struct Models;
struct WriterModels;

// Packs entries as they come: bytes() gives the header and every block
// ended since it was last called.
class Writer {
public:
    explicit Writer(const Header& header);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Entries in time order (an entry before the last one's time counts as
    // at that time).
    void add(const Entry& entry);
    // Ends the block at `time_ns`: the recording replays to there.
    void end_block(std::int64_t time_ns);
    // Ends the last block and the stream.
    void end_stream();
    std::vector<std::uint8_t> take_bytes();
    // Entries added since the last block ended, and their bytes so far.
    std::size_t pending() const { return pending_; }
    std::size_t pending_bytes() const;

private:
    void code_end(unsigned kind, std::int64_t time_ns);

    std::unique_ptr<WriterModels> models_;
    std::vector<std::uint8_t> bytes_;
    std::size_t pending_ = 0;
};

enum class ReadStatus : std::uint8_t {
    entry,      // an entry was read
    finished,   // the stream ended whole
    cut,        // the stream stops after a block end: cut short at covered_ns()
    malformed,  // see reason()
};

// Reads a packed recording held in memory, block by block: a block's
// entries are given only once the whole block has been read and checked.
class Reader {
public:
    Reader();
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // False, with the reason, for a header that is not one. The mouse
    // positions are to lie on `screen`.
    bool open(std::span<const std::uint8_t> bytes, script::ScreenSize screen);
    const Header& header() const { return header_; }
    ReadStatus next(Entry& entry);
    const std::string& reason() const { return reason_; }
    // The end of the last whole block: how far the recording reaches.
    std::int64_t covered_ns() const { return covered_ns_; }

private:
    bool read_block();
    ReadStatus fail(std::string reason);

    std::unique_ptr<Models> models_;
    std::span<const std::uint8_t> bytes_;
    script::ScreenSize screen_;
    std::size_t at_ = 0;
    Header header_;
    std::vector<Entry> block_;
    std::size_t next_in_block_ = 0;
    std::int64_t covered_ns_ = 0;
    bool stream_ended_ = false;
    bool failed_ = false;
    std::string reason_;
    script::MarkOrder order_;
    std::size_t shot_bytes_left_ = most_shot_bytes;
};

// A whole recording of either form, as the watcher takes it: its heading,
// its entries, and whether (and where) it was cut short.
struct Recording {
    ScriptHeading heading;
    std::vector<Entry> entries;
    bool cut = false;
    std::int64_t cut_ns = 0;
    int cut_line = 0;  // a script's last line, cut off (the script ends before it)
    int error_line = 0;  // a script's line that does not read
};

// The bytes of a packed recording or of a script; false with the reason
// (and for a script its line in error_line) for one that does not read.
bool read_recording(std::span<const std::uint8_t> bytes, script::ScreenSize screen, Recording& recording,
                    std::string& reason);

// Whole recordings at once, for the replay program's --pack and --unpack
// and the tests. The text reads as a script on `screen`; a text that ends
// without an end or a cut mark packs to a stream that ends whole.
bool pack(std::string_view text, script::ScreenSize screen, std::vector<std::uint8_t>& packed,
          std::string& reason);
bool unpack(std::span<const std::uint8_t> packed, script::ScreenSize screen, std::string& text,
            std::string& reason);

}  // namespace platform::packed
