// The packed recording's header byte by byte and its limits; files cut
// short, flipped and hostile; the range coder alone.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "packed/packed_fixture.h"
#include "platform/internal/packed.h"
#include "platform/internal/range_coder.h"

using namespace packed_test;

namespace {

using platform::packed::Entry;
using platform::packed::Header;
using platform::packed::ReadStatus;
using platform::packed::Reader;

// The header of the format's description worked out by hand.
TEST(PackedHeader, BytesAreTheFieldsInTheirOrder) {
    Header header;
    header.heading.rules = 300;                        // LEB128: 0xAC 0x02
    header.heading.seed = 1.5;                         // 0x3FF8000000000000
    header.heading.best = platform::script::BestScores{3, -1, 64};  // zigzag 6, 1, 128
    header.heading.program = "0.3";
    header.frames = 0x01020304;
    // After the four magic bytes come the version, the flags and the frame count, low byte first.
    // The flags' bits stand for seed 1, best 2, rules 4 and program 8, so all four give 0x0F. The
    // fields follow in another order than their bits: rules, seed, best, then the program's length
    // and text.
    const Bytes expected = {0x89, 'L', 'C', 'R', 2, 0x0F, 0x04, 0x03, 0x02, 0x01, 0xAC, 0x02,
                            0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 6, 1, 0x80, 0x01, 3, '0', '.', '3'};
    EXPECT_EQ(platform::packed::header_bytes(header), expected);

    // With no optional field set the flags are 0 and the header ends after ten bytes. A frame
    // count left unset is written as four 0xFF bytes.
    const Bytes bare = {0x89, 'L', 'C', 'R', 2, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(platform::packed::header_bytes(Header{}), bare);
}

TEST(PackedHeader, ReadsBackWhatItWrites) {
    Header header;
    // The seed is compared for equality, so the double must survive exactly, fraction included.
    // The other fields sit at the ends of their ranges: the int limits, rules 65535, a program of
    // 64 characters and 10^9 frames.
    header.heading.seed = 1766650000.1234567;
    header.heading.best = platform::script::BestScores{2147483647, -2147483648, 0};
    header.heading.rules = 65535;
    header.heading.program = std::string(64, '~');
    header.frames = 1'000'000'000;
    Reader reader;
    const Bytes bytes = platform::packed::header_bytes(header);
    ASSERT_TRUE(reader.open(bytes, screen)) << reader.reason();
    EXPECT_EQ(reader.header().heading.seed, header.heading.seed);
    EXPECT_EQ(reader.header().heading.best, header.heading.best);
    EXPECT_EQ(reader.header().heading.rules, header.heading.rules);
    EXPECT_EQ(reader.header().heading.program, header.heading.program);
    EXPECT_EQ(reader.header().frames, header.frames);
    Entry entry;
    EXPECT_EQ(reader.next(entry), ReadStatus::cut);  // a header alone: cut before the first block
    // Covered time comes from finished blocks, and a bare header has none.
    EXPECT_EQ(reader.covered_ns(), 0);
}

// Each header a reader refuses, with the word its reason holds.
TEST(PackedHeader, NumbersBeyondTheirLimitsAreRefused) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    // A header whose only flag is the seed's, so the eight bytes after the frame count are read as
    // a double.
    const Bytes nan = [] {
        Bytes b = {0x89, 'L', 'C', 'R', 1, 1, 0xFF, 0xFF, 0xFF, 0xFF};
        const double not_a_number = std::numeric_limits<double>::quiet_NaN();
        std::uint64_t bits = 0;
        std::memcpy(&bits, &not_a_number, sizeof bits);
        // Low byte first, the order in which the format keeps a seed.
        for (int i = 0; i < 8; ++i) {
            b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        }
        return b;
    }();
    // Where the numbers come from: 0x3B9ACA01 is 1,000,000,001 frames; 0x80 0x80 0x04 is 4 << 14 =
    // 65536; 0x80 four times and then 0x10 is 16 << 28 = 2^32, the zigzag form of 2^31, one more
    // than an int holds. The cut cases set a flag and then end before its field does.
    const Case cases[] = {
        {"text", {'s', 'e', 'e', 'd', ' ', '1', '\n'}, "not a packed"},
        {"magic only", {0x89, 'L', 'C', 'R'}, "cut short"},
        {"format 0", {0x89, 'L', 'C', 'R', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, "format version 0"},
        {"format 3", {0x89, 'L', 'C', 'R', 3, 0, 0xFF, 0xFF, 0xFF, 0xFF}, "format version 3"},
        {"unknown flag", {0x89, 'L', 'C', 'R', 1, 0x10, 0xFF, 0xFF, 0xFF, 0xFF}, "flags"},
        {"frames 10^9 + 1", {0x89, 'L', 'C', 'R', 1, 0, 0x01, 0xCA, 0x9A, 0x3B}, "frames"},
        {"rules 0", {0x89, 'L', 'C', 'R', 1, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0}, "rules"},
        {"rules 65536", {0x89, 'L', 'C', 'R', 1, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x80, 0x04}, "rules"},
        {"rules cut", {0x89, 'L', 'C', 'R', 1, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0x80}, "rules"},
        {"seed NaN", nan, "seed"},
        {"seed cut", {0x89, 'L', 'C', 'R', 1, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}, "seed"},
        {"best 2^31", {0x89, 'L', 'C', 'R', 1, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80, 0x10, 0, 0},
         "best"},
        {"best of two", {0x89, 'L', 'C', 'R', 1, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, "best"},
        {"program 65", {0x89, 'L', 'C', 'R', 1, 8, 0xFF, 0xFF, 0xFF, 0xFF, 65}, "program"},
        {"program new line", {0x89, 'L', 'C', 'R', 1, 8, 0xFF, 0xFF, 0xFF, 0xFF, 2, 'a', '\n'}, "program"},
        {"program cut", {0x89, 'L', 'C', 'R', 1, 8, 0xFF, 0xFF, 0xFF, 0xFF, 3, 'a'}, "program"},
        // The text form trims a line, so these would not unpack and pack back.
        {"program ends in a space", {0x89, 'L', 'C', 'R', 1, 8, 0xFF, 0xFF, 0xFF, 0xFF, 2, 'a', ' '}, "program"},
        {"program starts with a space", {0x89, 'L', 'C', 'R', 2, 8, 0xFF, 0xFF, 0xFF, 0xFF, 2, ' ', 'a'}, "program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reader reader;
        EXPECT_FALSE(reader.open(c.bytes, screen));
        // Only a word of the reason is looked for, enough to show that the header was refused for
        // the fault meant and not for another one.
        EXPECT_NE(reader.reason().find(c.reason), std::string::npos) << reader.reason();
    }
    // At the limits, read.
    Reader reader;
    // 0x3B9ACA00 is 10^9 exactly, one below the refused case. This also shows that version 1 is
    // still read, beside the version 2 that is written.
    EXPECT_TRUE(reader.open(Bytes{0x89, 'L', 'C', 'R', 1, 0, 0x00, 0xCA, 0x9A, 0x3B}, screen));
    EXPECT_EQ(reader.header().frames, 1'000'000'000u);
}

// Reads to the end; the number of entries and how it ended.
ReadStatus read_all(const Bytes& bytes, std::size_t& entries, std::int64_t& covered_ns) {
    Reader reader;
    entries = 0;
    // A header that is refused counts as malformed with no entries. covered_ns is then left as the
    // caller had it, so a caller that reuses the variable still sees the previous file's value.
    if (!reader.open(bytes, screen)) {
        return ReadStatus::malformed;
    }
    Entry entry;
    ReadStatus status = ReadStatus::entry;
    while ((status = reader.next(entry)) == ReadStatus::entry) {
        ++entries;
    }
    covered_ns = reader.covered_ns();
    return status;
}

// Two blocks: the first ends with the cut's block end at 5000 ms of a
// recording cut there... written as a recorder writes them.
Bytes two_block_recording(std::size_t& first_block_end) {
    Header header;
    header.heading.seed = 1.0;
    platform::packed::Writer writer(header);
    Entry entry;
    for (int i = 0; i < 100; ++i) {
        // Steps of 40.1 ms: the hundredth entry is at 99 * 40.1 = 3969.9 ms, well before the
        // block's end at 5000 ms. The gap lets a test tell the covered time from the last entry's
        // time.
        entry.event.time_ns = i * 40'100'000LL;
        entry.event.x = i;
        entry.event.y = 2 * i;
        writer.add(entry);
    }
    writer.end_block(5'000'000'000LL);
    Bytes bytes = writer.take_bytes();
    // The bytes taken so far hold the header and the first block, so this is an offset in the
    // whole file. The second take gives only what was added since, and is appended.
    first_block_end = bytes.size();
    for (int i = 100; i < 200; ++i) {
        entry.event.time_ns = i * 40'100'000LL;
        // y is not set here and stays at 198, the first loop's last value.
        entry.event.x = i;
        writer.add(entry);
    }
    writer.end_block(9'000'000'000LL);
    const Bytes second = writer.take_bytes();
    bytes.insert(bytes.end(), second.begin(), second.end());
    return bytes;
}

TEST(PackedCut, ACutFileReadsToItsLastWholeBlock) {
    std::size_t first_block_end = 0;
    const Bytes whole = two_block_recording(first_block_end);
    std::size_t entries = 0;
    std::int64_t covered = 0;
    // No end entry was written, so even the whole file reads as cut, though both blocks are
    // complete.
    EXPECT_EQ(read_all(whole, entries, covered), ReadStatus::cut);
    EXPECT_EQ(entries, 200u);
    EXPECT_EQ(covered, 9'000'000'000LL);
    // Cut anywhere in the second block, or in its length: the first block's 100.
    for (std::size_t size = first_block_end; size < whole.size(); ++size) {
        SCOPED_TRACE("cut at byte " + std::to_string(size));
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(read_all(cut, entries, covered), ReadStatus::cut);
        // A block that is not whole gives out none of its entries, and the covered time stays at
        // the first block's end, 5000 ms, not its last entry's time.
        EXPECT_EQ(entries, 100u);
        EXPECT_EQ(covered, 5'000'000'000LL);
    }
}

// Every byte flipped in turn and every length cut of a recording of every
// kind of line: each reads to an end of some kind without a fault (the
// sanitizers watch), and one that still reads whole reads as a script.
TEST(PackedDamage, FlippedAndCutFilesNeverFault) {
    const Bytes packed = packed_of(
        "rules 1\nprogram x\nseed 17\nbest 1 2 3\n0 mouse 1 2 0\n4.01 mouse 3 2 1\n4.01 press esc\n"
        "8.02 release esc\n9 away\n10 close\n11 shot a b.bmp\n1000 check 250 abcd\n"
        "1004.013 mouse 639 479 7\n2000 end 400 fedcba9876543210\n");
    std::size_t entries = 0;
    std::int64_t covered = 0;
    ASSERT_EQ(read_all(packed, entries, covered), ReadStatus::finished);
    // The four heading lines go into the header; the ten timed lines, the end among them, are
    // entries.
    EXPECT_EQ(entries, 10u);
    for (std::size_t at = 0; at < packed.size(); ++at) {
        // The lowest bit, the highest (in a LEB128 byte, the one that says more follow) and all
        // eight.
        for (const std::uint8_t flip : {0x01, 0x80, 0xFF}) {
            Bytes damaged = packed;
            damaged[at] ^= flip;
            // The result is not checked, since a flipped byte may still leave a readable
            // recording.
            read_all(damaged, entries, covered);
            std::string text;
            std::string reason;
            if (platform::packed::unpack(damaged, screen, text, reason)) {
                Bytes again;
                EXPECT_TRUE(platform::packed::pack(text, screen, again, reason)) << reason;
            }
        }
        // From an empty file to one a byte short; without its last byte a recording must not pass
        // for finished.
        const Bytes cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(at));
        EXPECT_NE(read_all(cut, entries, covered), ReadStatus::finished) << "cut at " << at;
    }
    // Bytes after the end entry's block are an error, not ignored.
    Bytes longer = packed;
    longer.push_back(0);
    EXPECT_EQ(read_all(longer, entries, covered), ReadStatus::malformed);
}

TEST(PackedDamage, HostileBlocksAreRefused) {
    const Bytes header = platform::packed::header_bytes(Header{});
    struct Case {
        const char* what;
        Bytes block;
    };
    // The first length is 1 + (0x40 << 14) = 1048577, one past 1 MiB. The second is longer than
    // the ten bytes that a 64-bit LEB128 number can need. In the third every byte says that more
    // follow, so the length does not end.
    const Case cases[] = {
        {"a length beyond 1 MiB", {0x81, 0x80, 0x40}},
        {"a length of eleven bytes", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
        {"all ones", Bytes(300, 0xFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = header;
        bytes.insert(bytes.end(), c.block.begin(), c.block.end());
        std::size_t entries = 0;
        std::int64_t covered = 0;
        EXPECT_NE(read_all(bytes, entries, covered), ReadStatus::finished);
    }
    // Random blocks of every length behind a good header: never a fault,
    // never a whole stream of more entries than bits.
    std::mt19937 random(7);
    for (int i = 0; i < 3000; ++i) {
        Bytes bytes = header;
        const std::size_t length = random() % 200;
        // One length byte holds up to 127. A longer block declares less than it has: 150 is
        // written as 22, and the 128 bytes left over stand where the next block would.
        bytes.push_back(static_cast<std::uint8_t>(length & 0x7F));
        for (std::size_t j = 0; j < length; ++j) {
            bytes.push_back(static_cast<std::uint8_t>(random()));
        }
        std::size_t entries = 0;
        std::int64_t covered = 0;
        read_all(bytes, entries, covered);
        // A file here has at most 10 + 1 + 199 = 210 bytes, 1680 bits, so 3200 is a loose bound
        // that still catches a reader running on without input.
        EXPECT_LE(entries, 8 * 400u);
    }
}

// Bits of odd probabilities, coded in blocks with the models going on, read
// back the same; the skewed ones take far fewer bytes than bits.
TEST(RangeCoder, BlocksOfSkewedBitsReadBackTheSame) {
    std::mt19937 random(11);
    std::vector<std::vector<unsigned>> blocks(5);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        for (int i = 0; i < 20000; ++i) {
            blocks[b].push_back(random() % 100 < 3 ? 1u : 0u);
        }
    }
    // One encoder and one model serve all five blocks, so what the model learned in one block
    // carries into the next.
    platform::packed::RangeEncoder encoder;
    platform::packed::BitModel writing = platform::packed::even_bit;
    std::vector<std::vector<std::uint8_t>> coded(blocks.size());
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        for (const unsigned bit : blocks[b]) {
            encoder.bit(writing, bit);
            // Each bit is coded twice, by the model and plainly; the decoder must ask for them in
            // the same order.
            encoder.plain_bit(bit);
        }
        encoder.finish_block(coded[b]);
    }
    // Declared outside the loop to match the writing model. The decoder is made anew for each
    // block, but a model started anew would part from the encoder's at the second block.
    platform::packed::BitModel reading = platform::packed::even_bit;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        platform::packed::RangeDecoder decoder(coded[b]);
        for (const unsigned bit : blocks[b]) {
            // One wrong bit puts the decoder out of step for the rest, so the test stops at the
            // first.
            ASSERT_EQ(decoder.bit(reading), bit);
            ASSERT_EQ(decoder.plain_bit(), bit);
        }
        EXPECT_FALSE(decoder.overrun());
        // 3% ones: about 0.2 bits each, plus a plain bit each.
        EXPECT_LT(coded[b].size(), 20000u * 13 / 80);
        // The plain bits alone fill 2500 bytes. The upper bound of 3250 leaves 750 for the skewed
        // ones, 0.3 bits each.
        EXPECT_GT(coded[b].size(), 20000u / 8);
    }
}

TEST(RangeCoder, NumbersReadBackTheSame) {
    // Small numbers, both sides of 255 to 256, and the largest the coder takes. All share one
    // block and one model, so they must be decoded in the order written.
    const std::uint64_t values[] = {0, 1, 2, 3, 254, 255, 256, 401, 65535, 1'000'000'000'000'000'000ULL,
                                    platform::packed::largest_number};
    platform::packed::RangeEncoder encoder;
    platform::packed::NumberModel writing;
    for (const std::uint64_t value : values) {
        platform::packed::encode_number(encoder, writing, value);
    }
    std::vector<std::uint8_t> block;
    encoder.finish_block(block);
    platform::packed::RangeDecoder decoder(block);
    platform::packed::NumberModel reading;
    for (const std::uint64_t value : values) {
        std::uint64_t read = 0;
        ASSERT_TRUE(platform::packed::decode_number(decoder, reading, read));
        EXPECT_EQ(read, value);
    }
    EXPECT_FALSE(decoder.overrun());
}

}  // namespace
