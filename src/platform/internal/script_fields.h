// The fields of a script's line: its blank-separated words and the numbers
// they hold, each read strictly (a word that is not wholly the number asked
// for is refused).
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::script::fields {

// A space, a tab, or the carriage return of a line that ends in CR LF.
bool is_blank(char c);

// The text without the blanks at its ends.
std::string_view trimmed(std::string_view text);

// The blank-separated words of a line, without allocating: the longest
// event takes five words, so a sixth only says that there are more.
class Words {
public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::string_view operator[](std::size_t i) const { return words_[i]; }
    void push_back(std::string_view word) {
        if (count_ < words_.size()) {
            words_[count_++] = word;
        }
    }

private:
    std::array<std::string_view, 6> words_{};
    std::size_t count_ = 0;
};

Words split_words(std::string_view line);

// Milliseconds as a decimal number with an optional fraction, to whole
// nanoseconds rounded up (so "at or before the clock" stays exact).
bool parse_time(std::string_view word, std::int64_t& time_ns);

// A whole number in decimal within low..high.
bool parse_int(std::string_view word, int low, int high, int& value);

// A whole int32 in decimal, a minus sign allowed.
bool parse_int32(std::string_view word, std::int32_t& value);

// A decimal number, as an integer or a float64 with a fraction and an
// exponent; nothing else (no blanks, hexadecimal, infinities or NaN).
bool parse_seed(std::string_view word, double& value);

// Hexadecimal digits, at most `longest` of them.
bool parse_hex(std::string_view word, std::size_t longest, std::uint64_t& value);

// A frame of play, 0..largest_frame.
bool parse_frame(std::string_view word, std::int64_t& frame);

// Printable ASCII only, blanks included.
bool printable(std::string_view text);

}  // namespace platform::script::fields
