/*
 * Escapes text for HTML and JSON, checks player names and formats times. The escapers work byte by
 * byte and pass UTF-8 through unchanged. The name check instead decodes whole sequences, so that
 * it can count characters and refuse malformed ones.
 */
#include "text.h"

#include <ctime>

namespace board {

std::string escape_html(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string escape_json(std::string_view text) {
    constexpr const char* hex = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// The length of the UTF-8 sequence starting at text[i] and its code point,
// or 0 when it is not valid (overlong, a surrogate, beyond U+10FFFF, cut).
std::size_t utf8_sequence(std::string_view text, std::size_t i, std::uint32_t& code) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so neither
    // range is a lead byte.
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                       : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
        return 0;
    }
    // The mask keeps the lead's payload bits. For E2 82 AC the length is 3 and the mask 0x0F,
    // leaving 2; the loop then makes 0x82 and 0x20AC.
    code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (next & 0x3F);
    }
    // Indexed by length: E0 80 80 decodes to 0, below 0x800, and is refused as overlong.
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) {
        return 0;
    }
    return length;
}

// Besides the ASCII controls and DEL this covers U+0080 to U+009F and the line and paragraph
// separators.
bool control(std::uint32_t code) { return code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0x2028 || code == 0x2029; }

}  // namespace

std::optional<std::string> check_name(std::string_view name, std::size_t max_characters) {
    while (!name.empty() && name.front() == ' ') {
        name.remove_prefix(1);
    }
    while (!name.empty() && name.back() == ' ') {
        name.remove_suffix(1);
    }
    std::size_t characters = 0;
    for (std::size_t i = 0; i < name.size();) {
        std::uint32_t code = 0;
        const std::size_t length = utf8_sequence(name, i, code);
        // Counts code points, not bytes, and stops at the first one over the limit.
        if (length == 0 || control(code) || ++characters > max_characters) {
            return std::nullopt;
        }
        i += length;
    }
    // Reached with zero when the name was empty or all blanks.
    if (characters == 0) {
        return std::nullopt;
    }
    return std::string(name);
}

std::string format_date(std::int64_t unix_ms) {
    const std::time_t seconds = static_cast<std::time_t>(unix_ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
    return text;
}

// Part seconds are dropped and minutes run past 59: 65900 gives "1:05", 3600000 gives "60:00".
std::string format_length(std::int64_t ms) {
    const std::int64_t seconds = ms / 1000;
    const std::int64_t rest = seconds % 60;
    return std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

}  // namespace board
