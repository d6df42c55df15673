// The BMP loader on arbitrary bytes: it must refuse or decode within its
// bound, never read outside the input and never take its size from the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/internal/bmp.h"

namespace {

void decode_within(const std::uint8_t* data, std::size_t size, int max_width, int max_height) {
    platform::detail::DecodedPicture picture;
    if (!platform::detail::decode_bmp(data, size, max_width, max_height, picture)) {
        return;
    }
    const bool within = picture.width >= 1 && picture.width <= max_width &&
                        picture.height >= 1 && picture.height <= max_height &&
                        picture.pixels.size() == static_cast<std::size_t>(picture.width) *
                                                     static_cast<std::size_t>(picture.height);
    if (!within) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    decode_within(data, size, 160, 120);  // a thumbnail
    decode_within(data, size, 4096, 4096);
    decode_within(data, size, 1, 1);
    return 0;
}
