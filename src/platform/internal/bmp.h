// BMP reading and writing of 5-6-5 pixel rows, shared by Save image, the
// headless back end's screenshots and the tests.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::detail {

// The whole file of a 24-bit bottom-up BMP with 54-byte headers, each pixel
// widened as blue (b5 << 3) | (b5 >> 2), green (g6 << 2) | (g6 >> 3),
// red (r5 << 3) | (r5 >> 2).
std::vector<std::uint8_t> encode_bmp(int width, int height, const std::uint16_t* pixels);

// Writes the file so that it is either the old file or the new one, whole:
// the bytes go to a temporary file in the same directory, which then replaces
// the old name. Returns false, leaving any old file as it was, on failure.
bool write_file_replacing(const char* file_name, const std::vector<std::uint8_t>& bytes);

// A decoded picture in 5-6-5, top row first.
struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> pixels;
};

// Decodes a BMP held in memory, keeping only its top-left part of at most
// max_width x max_height pixels; false for anything the loader does not
// accept. Never reads outside [data, data + size).
bool decode_bmp(const std::uint8_t* data, std::size_t size, int max_width, int max_height,
                DecodedPicture& picture);

// Files larger than this are not read at all.
constexpr std::size_t largest_accepted_bmp = 64u << 20;

}  // namespace platform::detail
