// SHA-256, for naming a submission by its recording: the same bytes are the
// same submission.
#pragma once

#include <string>
#include <string_view>

namespace board {

// The digest of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace board
