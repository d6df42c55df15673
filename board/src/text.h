// Text that goes out of the board or comes in: escaping for HTML and JSON,
// the player's name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace board {

std::string escape_html(std::string_view text);
// The text between the quotes of a JSON string; also safe inside HTML.
std::string escape_json(std::string_view text);

// The name trimmed of blanks, when it is 1 to max_characters characters of
// valid UTF-8 without control characters.
std::optional<std::string> check_name(std::string_view name, std::size_t max_characters);

// "2026-12-25 09:30 UTC" for a Unix time in ms.
std::string format_date(std::int64_t unix_ms);
// "m:ss" for a length in ms.
std::string format_length(std::int64_t ms);

}  // namespace board
