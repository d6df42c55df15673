// Whole recordings converted between the text of a script and the packed
// form: the text's heading, events and marks, nothing else (comments and
// the spelling of numbers are not kept; a script reads back as the same).
#include "platform/internal/packed.h"

namespace platform::packed {
namespace {

// Blocks of a packed script: small enough for any reader's limits.
constexpr std::size_t block_entries = 4096;
// Tested after an entry is added, so a block can pass this size by what its last entry takes.
constexpr std::size_t block_bytes = 256u << 10;

}  // namespace

// Parses the whole text before anything is written; a text that does not parse leaves `packed` as
// it was and puts the line's number into the reason.
bool pack(std::string_view text, script::ScreenSize screen, std::vector<std::uint8_t>& packed,
          std::string& reason) {
    std::vector<Entry> entries;
    Header header;
    script::ScriptError error;
    if (!script::parse_script(text, screen, entries, header.heading, error)) {
        reason = "line " + std::to_string(error.line) + ": " + error.reason;
        return false;
    }
    // Also guards the later looks at entries.back(): a script with no entries has no last one, and
    // is packed as a finished stream.
    const bool ends = !entries.empty() && entries.back().is_mark;
    // The frames must be in the header before the Writer is made from it. Without an end mark they
    // stay unset, and the header says they are not known.
    if (ends && entries.back().mark.kind == script::MarkKind::end) {
        header.frames = static_cast<std::uint32_t>(entries.back().mark.frame);
    }
    Writer writer(header);
    for (const Entry& entry : entries) {
        writer.add(entry);
        if (writer.pending() >= block_entries || writer.pending_bytes() >= block_bytes) {
            // The block's end takes the time of the entry just added, which is what a reader of a
            // cut recording can say it covers.
            writer.end_block(entry.time_ns());
        }
    }
    // A script that ends in a cut gets no stream end: its absence is how the reader tells a cut
    // recording from a finished one.
    if (!ends || entries.back().mark.kind != script::MarkKind::cut) {
        writer.end_stream();
    }
    packed = writer.take_bytes();
    return true;
}

namespace {

// Appends to `recording` as it reads, so it needs an empty one, and leaves the entries read so far
// there when a later block is malformed.
bool read_packed(std::span<const std::uint8_t> packed, script::ScreenSize screen, Recording& recording,
                 std::string& reason) {
    Reader reader;
    if (!reader.open(packed, screen)) {
        reason = reader.reason();
        return false;
    }
    Entry entry;
    ReadStatus status = ReadStatus::entry;
    // Ends on finished, cut or malformed. The first two both keep the entries; they are told apart
    // below.
    while ((status = reader.next(entry)) == ReadStatus::entry) {
        recording.entries.push_back(std::move(entry));
    }
    if (status == ReadStatus::malformed) {
        reason = reader.reason();
        return false;
    }
    recording.heading = reader.header().heading;
    const auto& entries = recording.entries;
    const bool ended = !entries.empty() && entries.back().is_mark && entries.back().mark.kind == script::MarkKind::end;
    const std::optional<std::uint32_t>& frames = reader.header().frames;
    // A cut recording may have lost its end after the frames were written.
    if (status == ReadStatus::finished && frames.has_value() && (!ended || entries.back().mark.frame != *frames)) {
        reason = "the header's frames of play are not the end's";
        return false;
    }
    recording.cut = status == ReadStatus::cut;
    // The end of the last whole block, not the time of the last entry: a wait after that entry
    // counts as recorded. It is 0 when no block was completed.
    recording.cut_ns = reader.covered_ns();
    return true;
}

bool read_script(std::string_view text, script::ScreenSize screen, Recording& recording, std::string& reason) {
    script::ScriptError error;
    if (!script::parse_script(text, screen, recording.entries, recording.heading, error, &recording.cut_line)) {
        reason = error.reason;
        recording.error_line = error.line;
        return false;
    }
    auto& entries = recording.entries;
    // A cut is taken out of the entries and kept as a flag and a time, so that both forms give the
    // same Recording.
    if (!entries.empty() && entries.back().is_mark && entries.back().mark.kind == script::MarkKind::cut) {
        recording.cut = true;
        recording.cut_ns = entries.back().mark.time_ns;
        entries.pop_back();
    }
    return true;
}

}  // namespace

bool read_recording(std::span<const std::uint8_t> bytes, script::ScreenSize screen, Recording& recording,
                    std::string& reason) {
    // Clears what an earlier reading left, since both readers below add to the entries.
    recording = {};
    if (looks_packed(bytes)) {
        return read_packed(bytes, screen, recording, reason);
    }
    return read_script(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), screen,
                       recording, reason);
}

bool unpack(std::span<const std::uint8_t> packed, script::ScreenSize screen, std::string& text,
            std::string& reason) {
    Recording recording;
    if (!read_packed(packed, screen, recording, reason)) {
        return false;
    }
    // Puts back the mark that reading turned into a flag, so that the text says where the
    // recording was cut and packs again as a cut one.
    if (recording.cut) {
        Entry cut;
        cut.is_mark = true;
        cut.mark.kind = script::MarkKind::cut;
        cut.mark.time_ns = recording.cut_ns;
        recording.entries.push_back(cut);
    }
    text = script::script_text(recording.heading, recording.entries);
    return true;
}

}  // namespace platform::packed
