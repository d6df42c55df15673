// The header's reading, and the numbers of the header and of block lengths.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/internal/packed.h"

namespace platform::packed {

void put_number(std::vector<std::uint8_t>& out, std::uint64_t value);

enum class NumberRead : std::uint8_t { read, short_of_bytes, malformed };
NumberRead get_number(std::span<const std::uint8_t> bytes, std::size_t& at, std::uint64_t& value);

// The header at the start of `bytes`; `end` is where the blocks begin. False
// with the reason for a header that is not one.
bool read_header(std::span<const std::uint8_t> bytes, Header& header, std::size_t& end, std::string& reason);

}  // namespace platform::packed
