/*
 * Judges a recording from its bytes alone, before any replay. Bytes that begin with the packed
 * magic are judged by the frame count in their header; others are read line by line as a text
 * script. Both paths fill a RecordingFacts whose acceptable stays false until the last check has
 * passed, so an early return is a refusal and carries its reason.
 */
#include "recording_check.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cmath>
#include <cstdlib>

namespace board {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The line's first two words.
void first_words(std::string_view line, std::string_view& first, std::string_view& second) {
    // Both calls of word share i, so the second goes on where the first stopped. A line with fewer
    // than two words leaves the rest empty.
    std::size_t i = 0;
    const auto word = [&]() {
        while (i < line.size() && blank(line[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !blank(line[i])) {
            ++i;
        }
        return line.substr(start, i - start);
    };
    first = word();
    second = word();
}

// A time of up to 20 characters in ms; negative when it is no number (the
// replay then names the line).
double line_time_ms(std::string_view word) {
    if (word.empty() || word.size() > 20) {
        return -1.0;
    }
    // strtod needs a terminating zero, which a view into the recording does not have.
    const std::string copy(word);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // The whole word must be the number: "12x" gives -1, and so do "inf" and "nan".
    return end == copy.c_str() + copy.size() && std::isfinite(value) ? value : -1.0;
}

std::string minutes(std::int64_t ms) {
    // Rounds to the nearest tenth of a minute (6'000 ms): 100'000 ms gives 103'000 / 6'000 = 17,
    // shown as "1.7".
    const std::int64_t tenths = (ms + 3'000) / 6'000;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

constexpr unsigned char packed_magic[] = {0x89, 'L', 'C', 'R'};
constexpr std::size_t packed_frames_at = 6;
constexpr std::uint32_t frames_not_known = 0xFFFFFFFFu;
constexpr std::int64_t frame_ms = 4;


RecordingFacts examine_packed(std::string_view bytes, std::int64_t max_play_ms) {
    RecordingFacts facts;
    facts.kind = RecordingKind::packed;
    if (bytes.size() < packed_frames_at + 4) {
        facts.reason = "malformed: the packed recording's header is cut short";
        return facts;
    }
    std::uint32_t frames = 0;
    // The count is little-endian, so the highest byte goes in first: 10 27 00 00 in hexadecimal is
    // 0x2710, 10'000 frames or 40'000 ms. Without the cast a byte from 0x80 up could be
    // sign-extended.
    for (int i = 3; i >= 0; --i) {
        frames = frames << 8 | static_cast<unsigned char>(bytes[packed_frames_at + static_cast<std::size_t>(i)]);
    }
    // An unknown count becomes 0 and so passes the limit. The count is widened before the
    // multiplication, which could overflow 32 bits.
    facts.play_ms = frames == frames_not_known ? 0 : std::int64_t{frames} * frame_ms;
    if (facts.play_ms > max_play_ms) {
        facts.reason = "too long: " + minutes(facts.play_ms) + " minutes of play, the board takes at most " +
                       minutes(max_play_ms);
        return facts;
    }
    facts.acceptable = true;
    return facts;
}

}  // namespace

bool looks_packed(std::string_view bytes) {
    // The size comes first because std::equal reads as many bytes as the magic has.
    return bytes.size() >= sizeof packed_magic &&
           std::equal(std::begin(packed_magic), std::end(packed_magic), bytes.begin(),
                      [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); });
}

RecordingFacts examine_recording(std::string_view bytes, std::int64_t max_play_ms) {
    if (looks_packed(bytes)) {
        return examine_packed(bytes, max_play_ms);
    }
    RecordingFacts facts;
    double last_ms = 0.0;
    std::size_t start = 0;
    int number = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        // A last line without a newline ends with the bytes; start then lies past them and the
        // loop stops.
        end = end == std::string_view::npos ? bytes.size() : end;
        const std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        ++number;
        std::string_view first;
        std::string_view second;
        first_words(line, first, second);
        if (first.empty() || first[0] == '#' || first == "seed" || first == "best") {
            continue;
        }
        if (second == "shot") {
            facts.reason = "malformed: line " + std::to_string(number) + " takes a picture of the screen";
            return facts;
        }
        // The latest time counts, whatever the order of the lines; a word that is no number gives
        // -1 and changes nothing.
        last_ms = std::max(last_ms, line_time_ms(first));
    }
    facts.play_ms = static_cast<std::int64_t>(std::ceil(last_ms));
    if (facts.play_ms > max_play_ms) {
        facts.reason = "too long: " + minutes(facts.play_ms) + " minutes of play, the board takes at most " +
                       minutes(max_play_ms);
        return facts;
    }
    facts.acceptable = true;
    return facts;
}

}  // namespace board
