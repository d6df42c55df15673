// The packed recording's header: fixed fields first (so that the frames of
// play can be written in place once they are known), then what is flagged.
#include <cmath>
#include <cstring>

#include "platform/internal/packed.h"
#include "platform/internal/range_coder.h"
#include "platform/packed/header.h"

namespace platform::packed {
namespace {

constexpr std::uint8_t flag_seed = 1;
constexpr std::uint8_t flag_best = 2;
constexpr std::uint8_t flag_rules = 4;
constexpr std::uint8_t flag_program = 8;
// A header with any other bit is refused: the length of an unknown field is not known, so what
// follows it could not be found.
constexpr std::uint8_t known_flags = flag_seed | flag_best | flag_rules | flag_program;
constexpr std::size_t fixed_size = frames_offset + 4;

// Lowest byte first, whatever the machine's own order: 0x01020304 in 4 bytes is written 04 03 02
// 01.
void put_bytes(std::vector<std::uint8_t>& out, std::uint64_t bits, int count) {
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
}

// The caller checks that `count` bytes are there; this does not.
std::uint64_t get_bytes(std::span<const std::uint8_t> bytes, std::size_t at, int count) {
    std::uint64_t bits = 0;
    for (int i = 0; i < count; ++i) {
        // Widened before the shift, as a byte would otherwise be shifted as an int, which cannot
        // hold shifts of 32 and more.
        bits |= static_cast<std::uint64_t>(bytes[at + static_cast<std::size_t>(i)]) << (8 * i);
    }
    return bits;
}

// The bits of a float64 and back (std::bit_cast is not in every library the
// game is built with).
std::uint64_t bits_of(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double double_of(std::uint64_t bits) {
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

// Seven bits to a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
// 0x02. Zero still takes one byte, and the largest value takes ten.
void put_number(std::vector<std::uint8_t>& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

// Leaves `at` after the bytes it has read, also on failure. Running out of bytes is kept apart
// from a malformed number because a block's length may be cut off in the middle of being written,
// which is no damage.
NumberRead get_number(std::span<const std::uint8_t> bytes, std::size_t& at, std::uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (at >= bytes.size()) {
            return NumberRead::short_of_bytes;
        }
        const std::uint8_t byte = bytes[at++];
        const std::uint64_t part = byte & 0x7Fu;
        // The tenth byte lands at bit 63, where there is room for one bit; more would be lost in
        // the shift and read as another number.
        if (shift == 63 && part > 1) {
            return NumberRead::malformed;
        }
        value |= part << shift;
        if ((byte & 0x80) == 0) {
            return NumberRead::read;
        }
    }
    // Ten bytes, and the last still says that more follow.
    return NumberRead::malformed;
}

bool looks_packed(std::span<const std::uint8_t> bytes) {
    // The size is compared first, so that a short or empty input is never read past its end.
    return bytes.size() >= magic_size && std::memcmp(bytes.data(), magic, magic_size) == 0;
}

// The same byte order as put_bytes, so that frames written over the header's field later read back
// alike: 1000 becomes E8 03 00 00.
std::array<std::uint8_t, 4> frames_bytes(std::uint32_t frames) {
    return {static_cast<std::uint8_t>(frames), static_cast<std::uint8_t>(frames >> 8),
            static_cast<std::uint8_t>(frames >> 16), static_cast<std::uint8_t>(frames >> 24)};
}

// The flagged fields go in the order rules, seed, best, program, not the order of their bits.
// read_flagged reads them in that order, and nothing in the bytes marks where one begins, so the
// two must change together.
std::vector<std::uint8_t> header_bytes(const Header& header) {
    const ScriptHeading& heading = header.heading;
    std::vector<std::uint8_t> out(magic, magic + magic_size);
    out.push_back(format_version);
    out.push_back(static_cast<std::uint8_t>((heading.seed ? flag_seed : 0) | (heading.best ? flag_best : 0) |
                                            (heading.rules ? flag_rules : 0) |
                                            (heading.program ? flag_program : 0)));
    // Takes four bytes even when the frames are not known, which keeps the field's place and size
    // fixed for writing it later.
    put_bytes(out, header.frames.value_or(frames_not_known), 4);
    if (heading.rules) {
        put_number(out, static_cast<std::uint64_t>(*heading.rules));
    }
    if (heading.seed) {
        put_bytes(out, bits_of(*heading.seed), 8);
    }
    if (heading.best) {
        for (const std::int32_t score : *heading.best) {
            // Zigzag keeps a small negative score short; widened as it is, -1 would take all ten
            // bytes.
            put_number(out, zigzag(score));
        }
    }
    if (heading.program) {
        out.push_back(static_cast<std::uint8_t>(heading.program->size()));
        out.insert(out.end(), heading.program->begin(), heading.program->end());
    }
    return out;
}

namespace {

bool read_best(std::span<const std::uint8_t> bytes, std::size_t& at, script::BestScores& best) {
    for (std::int32_t& score : best) {
        std::uint64_t coded = 0;
        // Checked before narrowing, since a larger number would lose its high bits and pass as
        // some other score.
        if (get_number(bytes, at, coded) != NumberRead::read || coded > 0xFFFFFFFFu) {
            return false;
        }
        score = static_cast<std::int32_t>(unzigzag(coded));
    }
    return true;
}

bool read_program(std::span<const std::uint8_t> bytes, std::size_t& at, std::string& program) {
    // The order matters: the length byte must exist before it is looked at, and `at` must be below
    // the size or the subtraction would wrap round to a huge number.
    if (at >= bytes.size() || bytes[at] > script::longest_program_text ||
        bytes.size() - at - 1 < bytes[at]) {
        return false;
    }
    const std::size_t length = bytes[at++];
    program.assign(reinterpret_cast<const char*>(bytes.data() + at), length);
    at += length;
    for (const char c : program) {
        // Printable ASCII, tested without regard to whether char is signed: bytes from 0x80 up
        // fall below the space or above the tilde.
        if (c < ' ' || c > '~') {
            return false;
        }
    }
    // The text form trims a line's ends, so a version with a space at
    // either end would not come back from it as it went in.
    return program.empty() || (program.front() != ' ' && program.back() != ' ');
}

// `at` comes in at the first byte after the fixed fields and moves past each field read, so on
// success it is where the blocks begin.
bool read_flagged(std::span<const std::uint8_t> bytes, std::uint8_t flags, std::size_t& at, Header& header,
                  std::string& reason) {
    ScriptHeading& heading = header.heading;
    if ((flags & flag_rules) != 0) {
        std::uint64_t rules = 0;
        // The range is tested on the 64-bit number, before the cast to int could change it.
        if (get_number(bytes, at, rules) != NumberRead::read || rules < 1 ||
            rules > static_cast<std::uint64_t>(script::largest_rules_version)) {
            reason = "the rules version is not one (1..65535)";
            return false;
        }
        heading.rules = static_cast<int>(rules);
    }
    if ((flags & flag_seed) != 0) {
        // Any eight bytes make some double, infinities and NaN among them, so the value is tested
        // before it is kept.
        if (bytes.size() - at < 8 || !std::isfinite(double_of(get_bytes(bytes, at, 8)))) {
            reason = "the seed is not a finite number";
            return false;
        }
        heading.seed = double_of(get_bytes(bytes, at, 8));
        at += 8;
    }
    if ((flags & flag_best) != 0) {
        script::BestScores best{};
        if (!read_best(bytes, at, best)) {
            reason = "the best scores are not three int32";
            return false;
        }
        heading.best = best;
    }
    if ((flags & flag_program) != 0) {
        std::string program;
        if (!read_program(bytes, at, program)) {
            reason = "the program's version is not at most 64 printable characters with no space at its ends";
            return false;
        }
        heading.program = program;
    }
    return true;
}

}  // namespace

bool read_header(std::span<const std::uint8_t> bytes, Header& header, std::size_t& end, std::string& reason) {
    // Leaves nothing of an earlier header: a field whose flag is not set stays empty.
    header = {};
    if (!looks_packed(bytes)) {
        reason = "not a packed recording";
        return false;
    }
    // Covers the reads at fixed places below; looks_packed has made sure of the magic alone.
    if (bytes.size() < fixed_size) {
        reason = "the header is cut short";
        return false;
    }
    if (bytes[4] < 1 || bytes[4] > format_version) {
        reason = "format version " + std::to_string(bytes[4]) + ", this program reads versions 1 to " +
                 std::to_string(format_version);
        return false;
    }
    // Kept because the reader makes its models for this version, and the two versions code times
    // and moves differently.
    header.version = bytes[4];
    const std::uint8_t flags = bytes[5];
    if ((flags & ~known_flags) != 0) {
        reason = "unknown flags in the header";
        return false;
    }
    const auto frames = static_cast<std::uint32_t>(get_bytes(bytes, frames_offset, 4));
    // The value for frames not known is no count, so it is set aside before the limit is tested
    // and leaves header.frames empty.
    if (frames != frames_not_known) {
        if (frames > script::largest_frame) {
            reason = "more frames than a recording holds";
            return false;
        }
        header.frames = frames;
    }
    end = fixed_size;
    return read_flagged(bytes, flags, end, header, reason);
}

}  // namespace platform::packed
