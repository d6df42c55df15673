/*
 * Splits script lines into words and turns single words into times, numbers, digests and frames.
 * Splitting and trimming share one idea of a blank and return views into the caller's text, which
 * must outlive them. The number readers accept a word only when all of it is used and report
 * failure by returning false. Some have written their output by then, so a caller may use the
 * value only after true. No state is kept between calls.
 */
#include "platform/internal/script_fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/backend.h"
#include "platform/internal/script.h"

namespace platform::script::fields {

// The carriage return counts as a blank because lines are cut at the line feed alone; without it,
// the last word of a CR LF line would end in one.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

Words split_words(std::string_view line) {
    Words words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !is_blank(line[i])) {
            ++i;
        }
        // Trailing blanks bring the scan to the end with nothing gathered, and this test keeps an
        // empty word out of the list.
        if (i > start) {
            words.push_back(line.substr(start, i - start));
        }
    }
    return words;
}

bool parse_time(std::string_view word, std::int64_t& time_ns) {
    constexpr std::int64_t largest_ms = 1'000'000'000'000;  // about 31 years
    const std::size_t point = word.find('.');
    const std::string_view whole = word.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : word.substr(point + 1);
    // Either side of the point may be missing, so "5." and ".5" are times, but a lone "." is not.
    if (whole.empty() && fraction.empty()) {
        return false;
    }
    const auto all_digits = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Thirteen digits are enough for the largest time and few enough that the sum below cannot
    // overflow. Leading zeros count towards them.
    if (!all_digits(whole) || !all_digits(fraction) || whole.size() > 13) {
        return false;
    }
    std::int64_t ms = 0;
    for (const char c : whole) {
        ms = ms * 10 + (c - '0');
    }
    if (ms > largest_ms) {
        return false;
    }
    std::int64_t ns = 0;
    // The first decimal is worth 100,000 ns, so "1.5" gives 1,500,000 ns. After six decimals the
    // scale has fallen to 0.
    std::int64_t scale = 100'000;
    bool beyond_ns = false;
    for (const char c : fraction) {
        if (scale > 0) {
            ns += (c - '0') * scale;
            scale /= 10;
        } else if (c != '0') {
            beyond_ns = true;
        }
    }
    // Anything but zeros past the sixth decimal rounds up by one nanosecond: "0.0000001" becomes 1
    // ns, never earlier than written.
    time_ns = ms * ns_per_ms + ns + (beyond_ns ? 1 : 0);
    return true;
}

bool parse_int(std::string_view word, int low, int high, int& value) {
    const char* end = word.data() + word.size();
    const auto [stop, failure] = std::from_chars(word.data(), end, value);
    // Comparing stop with end refuses trailing characters, as in "12x". Both bounds are inclusive.
    return failure == std::errc{} && stop == end && value >= low && value <= high;
}

bool parse_int32(std::string_view word, std::int32_t& value) {
    const char* end = word.data() + word.size();
    const auto [stop, failure] = std::from_chars(word.data(), end, value);
    return failure == std::errc{} && stop == end;
}

bool parse_seed(std::string_view word, double& value) {
    constexpr std::size_t longest = 64;
    // strtod would also take "inf", "nan" and hexadecimal numbers; this set of characters keeps
    // them out.
    const bool decimal_only = std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    });
    if (word.empty() || word.size() > longest || !decimal_only) {
        return false;
    }
    // strtod needs a terminating zero, which a view into the line does not have.
    const std::string text(word);
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // A number too large for a double, such as "1e999", comes back infinite and is refused.
    return end == text.c_str() + text.size() && std::isfinite(value);
}

bool parse_hex(std::string_view word, std::size_t longest, std::uint64_t& value) {
    if (word.empty() || word.size() > longest) {
        return false;
    }
    value = 0;
    for (const char c : word) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            return false;
        }
        // Each digit shifts in four bits, so "1f" gives 1 * 16 + 15 = 31. A limit of 16 digits or
        // fewer keeps the value within 64 bits.
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return true;
}

bool parse_frame(std::string_view word, std::int64_t& frame) {
    const char* end = word.data() + word.size();
    const auto [stop, failure] = std::from_chars(word.data(), end, frame);
    return failure == std::errc{} && stop == end && frame >= 0 && frame <= largest_frame;
}

bool printable(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

}  // namespace platform::script::fields
