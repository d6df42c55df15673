// BMP files written: the game's own 24-bit pictures, saved through the
// platform's safe replacement of a file.
//
// Written: a 14-byte file header and a 40-byte information header, 24 bits
// per pixel, no compression, no colour table, rows bottom-up and padded with
// zero bytes to a multiple of 4, 2834 pixels per metre both ways.
#include "platform/internal/bmp.h"

#include <algorithm>

#include "platform/internal/screen.h"

namespace platform {
namespace detail {
namespace {

constexpr std::uint32_t pixels_per_metre = 2834;

// Little-endian fields -----------------------------------------------------

void put_u16(std::uint8_t* out, std::size_t at, std::uint32_t value) {
    out[at] = static_cast<std::uint8_t>(value & 0xFFu);
    out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFFu);
}

void put_u32(std::uint8_t* out, std::size_t at, std::uint32_t value) {
    put_u16(out, at, value & 0xFFFFu);
    put_u16(out, at + 2, value >> 16);
}

std::uint8_t widen_5(std::uint32_t v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }

// The thumbnail format widens green with a shift of 3 for its low bits.
std::uint8_t widen_6_for_file(std::uint32_t v) {
    return static_cast<std::uint8_t>((v << 2) | (v >> 3));
}

std::size_t row_size_of(int width) { return (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4; }

}  // namespace

std::size_t encoded_bmp_size(int width, int height) {
    constexpr int largest_side = 1 << 15;  // keeps every size field within 32 bits
    if (width < 1 || height < 1 || width > largest_side || height > largest_side) {
        return 0;
    }
    return bmp_file_header_size + bmp_info_header_size + row_size_of(width) * static_cast<std::size_t>(height);
}

void encode_bmp_into(int width, int height, const std::uint16_t* pixels, std::span<std::uint8_t> file) {
    const std::size_t row_size = row_size_of(width);
    const std::size_t headers_size = bmp_file_header_size + bmp_info_header_size;
    const std::size_t rows_size = file.size() - headers_size;
    std::uint8_t* out = file.data();
    std::fill(file.begin(), file.end(), std::uint8_t{0});
    out[0] = 'B';
    out[1] = 'M';
    put_u32(out, 2, static_cast<std::uint32_t>(file.size()));
    put_u32(out, 10, static_cast<std::uint32_t>(headers_size));
    put_u32(out, 14, static_cast<std::uint32_t>(bmp_info_header_size));
    put_u32(out, 18, static_cast<std::uint32_t>(width));
    put_u32(out, 22, static_cast<std::uint32_t>(height));
    put_u16(out, 26, 1);
    put_u16(out, 28, 24);
    put_u32(out, 30, bmp_no_compression);
    put_u32(out, 34, static_cast<std::uint32_t>(rows_size));
    put_u32(out, 38, pixels_per_metre);
    put_u32(out, 42, pixels_per_metre);

    for (int y = 0; y < height; ++y) {
        const std::uint16_t* source = pixels + static_cast<std::size_t>(y) * width;
        std::uint8_t* target = out + headers_size + static_cast<std::size_t>(height - 1 - y) * row_size;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = source[x];
            target[3 * x] = widen_5(pixel & 0x1Fu);
            target[3 * x + 1] = widen_6_for_file((pixel >> 5) & 0x3Fu);
            target[3 * x + 2] = widen_5((pixel >> 11) & 0x1Fu);
        }
    }
}

std::vector<std::uint8_t> encode_bmp(int width, int height, const std::uint16_t* pixels) {
    const std::size_t size = encoded_bmp_size(width, height);
    if (size == 0 || pixels == nullptr) {
        return {};
    }
    std::vector<std::uint8_t> file(size);
    encode_bmp_into(width, height, pixels, file);
    return file;
}

}  // namespace detail

// The platform operations -------------------------------------------------------

bool detail::is_whole_image(const Image& image) {
    return image.width >= 1 && image.height >= 1 &&
           image.pixels.size() ==
               static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
}

namespace {

// The picture's file in memory; empty when there is none to write.
detail::HeapBytes encoded_picture(const char* file_name, ImageBuffer image) {
    detail::HeapBytes file;
    if (file_name == nullptr || image == nullptr || !detail::is_whole_image(*image)) {
        return file;
    }
    const std::size_t size = detail::encoded_bmp_size(image->width, image->height);
    if (size == 0 || !file.allocate(size)) {
        file.size = 0;
        return file;
    }
    detail::encode_bmp_into(image->width, image->height, image->pixels.data(), {file.data.get(), size});
    return file;
}

}  // namespace

bool save_image_bmp(const char* file_name, ImageBuffer image) {
    const detail::HeapBytes file = encoded_picture(file_name, image);
    return file.size != 0 && replace_file(file_name, {file.data.get(), file.size});
}

StagedFile stage_image_bmp(const char* file_name, ImageBuffer image, std::uint32_t tag,
                           StageOutcome& outcome) {
    const detail::HeapBytes file = encoded_picture(file_name, image);
    if (file.size == 0) {
        outcome = StageOutcome::failed;
        return {};
    }
    return stage_file(file_name, {file.data.get(), file.size}, tag, outcome);
}

}  // namespace platform
