// The packed recording's reader on any bytes: never a crash or a hang, and
// whatever it reads whole unpacks to a script that packs and unpacks to
// itself again.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/internal/packed.h"

namespace {
constexpr platform::script::ScreenSize screen{640, 480};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    std::string text;
    std::string reason;
    if (!platform::packed::unpack(bytes, screen, text, reason)) {
        if (reason.empty()) {
            std::abort();
        }
        return 0;
    }
    std::vector<std::uint8_t> again;
    if (!platform::packed::pack(text, screen, again, reason)) {
        std::abort();
    }
    std::string text_again;
    if (!platform::packed::unpack(again, screen, text_again, reason) || text_again != text) {
        std::abort();
    }
    return 0;
}
