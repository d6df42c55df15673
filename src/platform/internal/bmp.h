// BMP reading and writing of 5-6-5 pixel rows, shared by Save image, the
// headless back end's screenshots and the tests.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "platform/platform.h"

namespace platform::detail {

// The sizes and codes both directions share.
constexpr std::size_t bmp_file_header_size = 14;
constexpr std::size_t bmp_info_header_size = 40;  // the 40-byte information header
constexpr std::uint32_t bmp_no_compression = 0;   // BI_RGB

// The whole file of a 24-bit bottom-up BMP with 54-byte headers, each pixel
// widened as blue (b5 << 3) | (b5 >> 2), green (g6 << 2) | (g6 >> 3),
// red (r5 << 3) | (r5 >> 2).
std::vector<std::uint8_t> encode_bmp(int width, int height, const std::uint16_t* pixels);

// The same without allocating: the file's size (0 for a size it cannot hold),
// and the file written into `file`, which has exactly that size.
std::size_t encoded_bmp_size(int width, int height);
void encode_bmp_into(int width, int height, const std::uint16_t* pixels, std::span<std::uint8_t> file);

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

// Bytes on the heap, allocated without throwing: a picture too big for the
// memory the process may have is refused like a broken one.
struct HeapBytes {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;

    bool allocate(std::size_t count) {
        data.reset(new (std::nothrow) std::uint8_t[count == 0 ? 1 : count]);
        size = data != nullptr ? count : 0;
        return data != nullptr;
    }
};

// An image whose pixels are all there.
bool is_whole_image(const Image& image);

// Files larger than this are not read at all.
constexpr std::size_t largest_accepted_bmp = 64u << 20;

}  // namespace platform::detail
