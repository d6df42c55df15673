// BMP files read: the loader for pictures from anywhere. It never reads
// outside the file, never throws, and refuses a picture it cannot hold.
//
// Read: a file that starts with "BM" and has
// - an information header of 12 bytes (the old core form: 16-bit unsigned
//   sizes, rows always bottom-up, 3-byte colour table entries) or of 40, 52,
//   56, 108 or 124 bytes (4-byte colour table entries; a negative height
//   means rows top-down);
// - 1, 4 or 8 bits per pixel with a colour table of "colours used" entries
//   (all 2^bits when that is 0, never more), cut short where the pixel rows
//   begin; an index beyond the table is black;
// - 16 bits per pixel (5-5-5 unless masks are given), 24 bits, or 32 bits
//   (8-8-8 in the low three bytes unless masks are given); the 12-byte header
//   allows only 1, 4, 8 and 24 bits;
// - no compression, or, for 16 and 32 bits only, BI_BITFIELDS (3) or
//   BI_ALPHABITFIELDS (6), whose red, green and blue masks follow a 40-byte
//   header or lie inside a longer one. Any mask is taken: a channel of mask 0
//   is 0, and the bits of a mask are read as one number from its lowest set
//   bit to its highest.
// Refused: any other header size, bit depth or compression (RLE, JPEG, PNG),
// a width below 1, a height of 0 or -2^31, pixel rows that start inside the
// headers, and a file that does not hold every byte of the rows the loader
// decodes (only the top-left part that fits the target is decoded; the
// padding of a row is not needed).
//
// Colours become 5-6-5 by keeping the top bits of each 8-bit channel
// (r >> 3, g >> 2, b >> 3); a channel of another width is first widened to 8
// bits by repeating its bits (a 5-bit v gives (v << 3) | (v >> 2); a wider
// one keeps its top 8 bits).
#include "platform/internal/bmp.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/internal/screen.h"

namespace platform {
namespace detail {
namespace {

constexpr std::uint32_t bitfields = 3;
constexpr std::uint32_t alpha_bitfields = 6;

std::uint32_t get_u16(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8);
}

std::uint32_t get_u32(const std::uint8_t* p) { return get_u16(p) | (get_u16(p + 2) << 16); }

std::int32_t get_i32(const std::uint8_t* p) { return static_cast<std::int32_t>(get_u32(p)); }

// One colour channel of a packed pixel: its bits under `mask`, counted from
// the mask's lowest set bit.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int width = 0;
};

Channel channel_of(std::uint32_t mask) {
    Channel channel;
    channel.mask = mask;
    if (mask == 0) {
        return channel;
    }
    while (((mask >> channel.shift) & 1u) == 0) {
        ++channel.shift;
    }
    for (std::uint32_t rest = mask >> channel.shift; rest != 0; rest >>= 1) {
        ++channel.width;
    }
    return channel;
}

// The channel's value widened (by repeating its bits) or cut to 8 bits.
std::uint32_t channel_8(const Channel& channel, std::uint32_t pixel) {
    if (channel.width == 0) {
        return 0;
    }
    const std::uint32_t value = (pixel & channel.mask) >> channel.shift;
    if (channel.width >= 8) {
        return value >> (channel.width - 8);
    }
    std::uint32_t widened = 0;
    int bits = 0;
    while (bits < 8) {
        widened = (widened << channel.width) | value;
        bits += channel.width;
    }
    return widened >> (bits - 8);
}

std::uint16_t pixel_565(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return static_cast<std::uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

struct PackedFormat {
    Channel red;
    Channel green;
    Channel blue;
};

enum class HeaderKind : std::uint8_t { core, info };

// The fields of the information header that the loader uses.
struct Header {
    std::uint32_t size = 0;
    HeaderKind kind = HeaderKind::info;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool top_down = false;
    int bits_per_pixel = 0;
    std::uint32_t compression = bmp_no_compression;
    std::uint32_t colours_used = 0;
};

// What the headers say, checked against the file.
struct Layout {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool top_down = false;
    int bits_per_pixel = 0;
    std::uint64_t pixel_offset = 0;
    std::uint64_t row_stride = 0;
    std::array<std::uint16_t, 256> palette{};  // black beyond the file's table
    PackedFormat packed;
};

bool is_accepted_header_size(std::uint32_t size) {
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

bool is_indexed(int bits) { return bits == 1 || bits == 4 || bits == 8; }
bool is_packed(int bits) { return bits == 16 || bits == 32; }
bool has_masks(std::uint32_t compression) {
    return compression == bitfields || compression == alpha_bitfields;
}

// The file header's signature and the information header, whole in the file,
// of an accepted size, with a width and height of at least 1.
bool read_header(const std::uint8_t* data, std::size_t size, Header& header) {
    if (size < bmp_file_header_size + 4 || data[0] != 'B' || data[1] != 'M') {
        return false;
    }
    header.size = get_u32(data + bmp_file_header_size);
    if (!is_accepted_header_size(header.size) || size < bmp_file_header_size + header.size) {
        return false;
    }
    const std::uint8_t* fields = data + bmp_file_header_size;
    if (header.size == 12) {
        header.kind = HeaderKind::core;
        header.width = get_u16(fields + 4);
        header.height = get_u16(fields + 6);
        header.bits_per_pixel = static_cast<int>(get_u16(fields + 10));
    } else {
        const std::int32_t width = get_i32(fields + 4);
        const std::int32_t height = get_i32(fields + 8);
        if (width < 1 || height == 0 || height == INT32_MIN) {
            return false;
        }
        header.width = static_cast<std::uint64_t>(width);
        header.top_down = height < 0;
        header.height = static_cast<std::uint64_t>(height < 0 ? -height : height);
        header.bits_per_pixel = static_cast<int>(get_u16(fields + 14));
        header.compression = get_u32(fields + 16);
        header.colours_used = get_u32(fields + 32);
    }
    return header.width >= 1 && header.height >= 1;
}

bool is_accepted_format(const Header& header) {
    const int bits = header.bits_per_pixel;
    const bool depth_known = header.kind == HeaderKind::core
                                 ? is_indexed(bits) || bits == 24
                                 : is_indexed(bits) || is_packed(bits) || bits == 24;
    return depth_known && (header.compression == bmp_no_compression ||
                           (has_masks(header.compression) && is_packed(bits)));
}

// Where the headers and the masks that follow them end.
std::size_t headers_end(const Header& header) {
    std::size_t end = bmp_file_header_size + header.size;
    if (header.size == bmp_info_header_size && has_masks(header.compression)) {
        end += header.compression == alpha_bitfields ? 16 : 12;
    }
    return end;
}

// The channels of a 16- or 32-bit pixel: the masks of the file (just behind
// a 40-byte header, or inside a longer one), else 5-5-5 or 8-8-8.
PackedFormat packed_format(const std::uint8_t* data, const Header& header) {
    std::array<std::uint32_t, 3> masks = {0x7C00u, 0x03E0u, 0x001Fu};
    if (header.bits_per_pixel == 32) {
        masks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    }
    if (has_masks(header.compression)) {
        for (std::size_t i = 0; i < masks.size(); ++i) {
            masks[i] = get_u32(data + bmp_file_header_size + bmp_info_header_size + 4 * i);
        }
    }
    return {channel_of(masks[0]), channel_of(masks[1]), channel_of(masks[2])};
}

// The colour table from `table_start` up to the pixel rows: "colours used"
// entries (all 2^bits when 0), never more than 2^bits or than fit.
void read_palette(const std::uint8_t* data, std::size_t table_start, std::size_t table_end,
                  const Header& header, Layout& layout) {
    const std::size_t entry_size = header.kind == HeaderKind::core ? 3 : 4;
    const std::uint64_t table_size = std::uint64_t{1} << header.bits_per_pixel;
    const std::uint64_t declared = header.colours_used == 0 ? table_size : header.colours_used;
    const std::uint64_t fitting =
        table_end > table_start ? (table_end - table_start) / entry_size : 0;
    const std::uint64_t count =
        std::min({declared, table_size, fitting, std::uint64_t{layout.palette.size()}});
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = data + table_start + i * entry_size;
        layout.palette[i] = pixel_565(entry[2], entry[1], entry[0]);
    }
}

bool read_layout(const std::uint8_t* data, std::size_t size, Layout& layout) {
    Header header;
    if (!read_header(data, size, header) || !is_accepted_format(header)) {
        return false;
    }
    const std::size_t end_of_headers = headers_end(header);
    layout.pixel_offset = get_u32(data + 10);
    if (size < end_of_headers || layout.pixel_offset < end_of_headers) {
        return false;
    }
    layout.width = header.width;
    layout.height = header.height;
    layout.top_down = header.top_down;
    layout.bits_per_pixel = header.bits_per_pixel;
    layout.row_stride =
        (layout.width * static_cast<std::uint64_t>(layout.bits_per_pixel) + 31) / 32 * 4;
    if (is_packed(header.bits_per_pixel)) {
        layout.packed = packed_format(data, header);
    }
    if (is_indexed(header.bits_per_pixel)) {
        const auto table_end =
            static_cast<std::size_t>(std::min<std::uint64_t>(layout.pixel_offset, size));
        read_palette(data, end_of_headers, table_end, header, layout);
    }
    return true;
}

// The code of pixel x of a row: a colour table index, or the packed value.
std::uint32_t pixel_code(const std::uint8_t* row, int bits, std::uint64_t x) {
    switch (bits) {
        case 1:
            return (row[x / 8] >> (7 - x % 8)) & 0x1u;
        case 4:
            return (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xFu;
        case 8:
            return row[x];
        case 16:
            return get_u16(row + 2 * x);
        case 24:
            return get_u16(row + 3 * x) | (static_cast<std::uint32_t>(row[3 * x + 2]) << 16);
        default:
            return get_u32(row + 4 * x);
    }
}

std::uint16_t colour_of(const Layout& layout, std::uint32_t code) {
    switch (layout.bits_per_pixel) {
        case 1:
        case 4:
        case 8:
            return layout.palette[code];
        case 24:
            return pixel_565((code >> 16) & 0xFFu, (code >> 8) & 0xFFu, code & 0xFFu);
        default:
            return pixel_565(channel_8(layout.packed.red, code),
                             channel_8(layout.packed.green, code),
                             channel_8(layout.packed.blue, code));
    }
}

// The part of a picture that is decoded: its top-left width x height pixels.
struct PictureLayout {
    Layout layout;
    int width = 0;
    int height = 0;
};

bool measure_bmp(const std::uint8_t* data, std::size_t size, int max_width, int max_height,
                 PictureLayout& picture) {
    if (data == nullptr || max_width < 1 || max_height < 1) {
        return false;
    }
    Layout& layout = picture.layout;
    if (!read_layout(data, size, layout)) {
        return false;
    }
    const std::uint64_t width = std::min<std::uint64_t>(layout.width, max_width);
    const std::uint64_t height = std::min<std::uint64_t>(layout.height, max_height);

    // Every byte of the rows to be decoded must lie inside the file.
    const std::uint64_t bytes_per_row =
        (width * static_cast<std::uint64_t>(layout.bits_per_pixel) + 7) / 8;
    const std::uint64_t last_row = layout.top_down ? height - 1 : layout.height - 1;
    const std::uint64_t file_size = size;
    if (layout.pixel_offset > file_size || file_size - layout.pixel_offset < bytes_per_row ||
        (file_size - layout.pixel_offset - bytes_per_row) / layout.row_stride < last_row) {
        return false;
    }
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    return true;
}

void decode_rows(const std::uint8_t* data, const PictureLayout& picture, std::uint16_t* target,
                 std::size_t target_stride) {
    const Layout& layout = picture.layout;
    for (std::uint64_t y = 0; y < static_cast<std::uint64_t>(picture.height); ++y) {
        const std::uint64_t file_row = layout.top_down ? y : layout.height - 1 - y;
        const std::uint8_t* row = data + layout.pixel_offset + file_row * layout.row_stride;
        std::uint16_t* pixels = target + y * target_stride;
        for (std::uint64_t x = 0; x < static_cast<std::uint64_t>(picture.width); ++x) {
            pixels[x] = colour_of(layout, pixel_code(row, layout.bits_per_pixel, x));
        }
    }
}

}  // namespace

bool decode_bmp(const std::uint8_t* data, std::size_t size, int max_width, int max_height,
                DecodedPicture& picture) {
    PictureLayout layout;
    if (!measure_bmp(data, size, max_width, max_height, layout)) {
        return false;
    }
    DecodedPicture decoded;
    decoded.width = layout.width;
    decoded.height = layout.height;
    decoded.pixels.resize(static_cast<std::size_t>(layout.width) *
                          static_cast<std::size_t>(layout.height));
    decode_rows(data, layout, decoded.pixels.data(), static_cast<std::size_t>(layout.width));
    picture = std::move(decoded);
    return true;
}

}  // namespace detail

// The platform operation --------------------------------------------------------

namespace {

// The whole content of a regular file of at most largest_accepted_bmp bytes.
bool read_picture_file(const char* file_name, detail::HeapBytes& bytes) {
    FileOutcome outcome = FileOutcome::failed;
    const File file = open_file(file_name, FileMode::read_only, outcome);
    const std::int64_t size = file_size(file);
    if (size < 0 || static_cast<std::uint64_t>(size) > detail::largest_accepted_bmp ||
        !bytes.allocate(static_cast<std::size_t>(size))) {
        return false;
    }
    const std::int64_t filled = read_file_at(file, 0, {bytes.data.get(), bytes.size});
    if (filled < 0) {
        return false;
    }
    bytes.size = static_cast<std::size_t>(filled);  // the file may have become shorter
    return true;
}

}  // namespace

// The picture is decoded straight into the image once the whole file has
// been checked, so that a refused file leaves the image untouched.
bool load_bmp_into_image(const char* file_name, ImageBuffer image) {
    if (file_name == nullptr || image == nullptr || !detail::is_whole_image(*image)) {
        return false;
    }
    detail::HeapBytes bytes;
    detail::PictureLayout picture;
    if (!read_picture_file(file_name, bytes) ||
        !detail::measure_bmp(bytes.data.get(), bytes.size, image->width, image->height, picture)) {
        return false;
    }
    detail::decode_rows(bytes.data.get(), picture, image->pixels.data(),
                        static_cast<std::size_t>(image->width));
    return true;
}

}  // namespace platform
