// The packed recording's versions: files of the first and the second still
// read as what they hold, and what the second codes more tightly (a check
// on time, a block's end a second after its first entry, a glide of the
// pointer) reads back as it was and costs what it should.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "packed/packed_fixture.h"
#include "platform/internal/packed.h"

using namespace packed_test;

namespace {

using platform::packed::Entry;
using platform::packed::Header;
using platform::packed::ReadStatus;
using platform::packed::Reader;
using platform::packed::Recording;

Recording recording_of(const Bytes& bytes) {
    Recording recording;
    std::string reason;
    EXPECT_TRUE(platform::packed::read_recording(bytes, screen, recording, reason)) << reason;
    return recording;
}

std::string time_text(std::int64_t ns) {
    return std::to_string(ns / 1'000'000) + "." + std::to_string(1'000'000 + ns % 1'000'000).substr(1);
}

// The replay scripts kept packed by each version's writer.
constexpr const char* kept_scripts[] = {"road", "escape_capture", "maxrun", "back_to_title"};

Bytes kept_file(const char* folder, const std::string& name) {
    return bytes_of(read_text(fs::path(folder) / (name + ".lcr")));
}

std::string replay_script(const std::string& name) {
    return read_text(fs::path(LOOPCHASE_REPLAY_SCRIPTS) / (name + ".script"));
}

// Files the first version's writer made of four replay scripts: each reads
// as its script says, and its unpacked text is the script's own.
TEST(PackedVersions, FilesOfTheFirstVersionReadAsTheirScripts) {
    for (const char* name : kept_scripts) {
        SCOPED_TRACE(name);
        const Bytes old = kept_file(LOOPCHASE_PACKED_VERSION1, name);
        ASSERT_GT(old.size(), 4u);
        EXPECT_EQ(old[4], 1);
        const Bytes now = packed_of(replay_script(name));
        EXPECT_EQ(now[4], 2);
        EXPECT_EQ(unpacked_of(old), unpacked_of(now));
    }
}

// A session of three minutes played with the pointer and recorded by the
// first version's recorder, in blocks a second apart: it reads whole to
// the game's end, with a check every 250 frames, and packs again in the
// second version to the same text.
TEST(PackedVersions, ARecordedSessionOfTheFirstVersionReadsWhole) {
    const Bytes old = kept_file(LOOPCHASE_PACKED_VERSION1, "session");
    const Recording recording = recording_of(old);
    EXPECT_FALSE(recording.cut);
    ASSERT_FALSE(recording.entries.empty());
    const Entry& end = recording.entries.back();
    ASSERT_TRUE(end.is_mark);
    EXPECT_EQ(end.mark.kind, platform::script::MarkKind::end);
    std::int64_t checks = 0;
    for (const Entry& entry : recording.entries) {
        checks += entry.is_mark && entry.mark.kind == platform::script::MarkKind::check ? 1 : 0;
    }
    EXPECT_EQ(checks, end.mark.frame / 250);
    const std::string text = unpacked_of(old);
    EXPECT_EQ(unpacked_of(packed_of(text)), text);
}

// Files of the second version as its writer made them (version2/: the four
// replay scripts packed, a minute of play recorded in the window in blocks
// a second apart, and that recording unpacked; records, not expectations):
// a link shared or a file kept reads for ever as it did, so the writer
// still makes the same bytes of each script, and the reader reads each file
// as it did.
TEST(PackedVersions, FilesOfTheSecondVersionStayAsTheyWere) {
    for (const char* name : kept_scripts) {
        SCOPED_TRACE(name);
        const Bytes kept = kept_file(LOOPCHASE_PACKED_VERSION2, name);
        ASSERT_GT(kept.size(), 4u);
        EXPECT_EQ(kept[4], 2);
        EXPECT_EQ(packed_of(replay_script(name)), kept);
        EXPECT_EQ(unpacked_of(kept), unpacked_of(kept_file(LOOPCHASE_PACKED_VERSION1, name)));
    }
    const Bytes recorded = kept_file(LOOPCHASE_PACKED_VERSION2, "session");
    EXPECT_FALSE(recording_of(recorded).cut);
    EXPECT_EQ(unpacked_of(recorded), read_text(fs::path(LOOPCHASE_PACKED_VERSION2) / "session.script"));
}

// Between two checks 250 frames of a run apart, a move at a frame of its
// own: the check's time is one bit, so that the checks cost their 16 bits
// of digest and a few bits more, against the moves alone.
TEST(PackedSecondVersion, AChecksTimeOnTimeIsOneBit) {
    std::mt19937 random(11);
    std::string moves = "seed 1\n";
    std::string with_checks = moves;
    constexpr std::int64_t frame_ns = 4'010'000;
    const int checks = 400;
    for (int i = 1; i <= checks; ++i) {
        const std::int64_t at = (i - 1) * 250 * frame_ns + static_cast<std::int64_t>(1 + random() % 249) * frame_ns;
        const std::string move = time_text(at) + " mouse " + std::to_string(300 + random() % 40) + " 240 0\n";
        char check[64];
        std::snprintf(check, sizeof check, " check %d %04x\n", 250 * i, static_cast<unsigned>(random() & 0xFFFF));
        moves += move;
        with_checks += move + time_text(i * 250 * frame_ns) + check;
    }
    const double per_check =
        static_cast<double>(packed_of(with_checks).size() - packed_of(moves).size()) / checks;
    EXPECT_LT(per_check, 2.5);  // 2 bytes of digest; a frame's count would be a byte more
}

// Blocks a recorder ends a second after their first entry or a little
// later, and others ended sooner (as --pack ends its blocks, at their last
// entry): each reads back to where it ends.
TEST(PackedSecondVersion, BlockEndsReadBackWhereTheyAre) {
    constexpr std::int64_t second = 1'000'000'000;
    const std::int64_t after_first[] = {second, second + 4'010'000, second + 6'300'000, second + 7, 0, second / 2};
    Header header;
    platform::packed::Writer writer(header);
    std::vector<std::int64_t> ends;
    std::int64_t now = 5'000'000;
    for (int block = 0; block < 60; ++block) {
        const std::int64_t first = now;
        for (int i = 0; i < 5; ++i) {
            Entry entry;
            entry.event.time_ns = now;
            entry.event.x = 100 + block;
            entry.event.y = 100 + i;
            writer.add(entry);
            now += 40'100'000;
        }
        const std::int64_t end = std::max(now - 40'100'000, first + after_first[block % 6]);
        writer.end_block(end);
        ends.push_back(end);
        now = end + 4'010'000;
    }
    const Bytes bytes = writer.take_bytes();
    Reader reader;
    ASSERT_TRUE(reader.open(bytes, screen)) << reader.reason();
    Entry entry;
    std::size_t block = 0;
    std::int64_t covered = 0;
    while (reader.next(entry) == ReadStatus::entry) {
        if (reader.covered_ns() != covered) {
            ASSERT_LT(block, ends.size());
            EXPECT_EQ(reader.covered_ns(), ends[block]) << "block " << block;
            covered = reader.covered_ns();
            ++block;
        }
    }
    EXPECT_EQ(block, ends.size());
    EXPECT_EQ(reader.covered_ns(), ends.back());
}

// A glide of the pointer, a hand's movement, slowing evenly: its steps
// change by the same each time, which the second guess takes.
TEST(PackedSecondVersion, EvenGlidesCostLittle) {
    std::string script = "seed 1\n";
    std::int64_t now = 0;
    int x = 320;
    for (int glide = 0; glide < 200; ++glide) {
        const int length = 16 * (1 + glide % 5);
        for (int step = 7; step >= 1; step -= 2) {  // 7, 5, 3, 1 sixteenths of the way
            x += (glide % 2 == 0 ? 1 : -1) * length * step / 16;
            now += 4 * 4'010'000;
            script += time_text(now) + " mouse " + std::to_string(x) + " 240 0\n";
        }
        now += 60 * 4'010'000;
    }
    const Bytes packed = packed_of(script);
    EXPECT_EQ(packed_of(unpacked_of(packed)), packed);
    // Bytes a move, times included: within a glide from its third step on,
    // nothing but "as guessed" and "as long after as the last".
    EXPECT_LT(static_cast<double>(packed.size()) / 800, 0.6);
}

}  // namespace
