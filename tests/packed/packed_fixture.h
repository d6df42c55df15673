// What the packed recording's tests share: the game's screen, files read
// whole, and a text packed and unpacked, each step expected to succeed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/internal/packed.h"

namespace packed_test {

constexpr platform::script::ScreenSize screen{640, 480};

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline std::string read_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes packed_of(std::string_view text) {
    Bytes packed;
    std::string reason;
    EXPECT_TRUE(platform::packed::pack(text, screen, packed, reason)) << reason;
    return packed;
}

inline std::string unpacked_of(const Bytes& packed) {
    std::string text;
    std::string reason;
    EXPECT_TRUE(platform::packed::unpack(packed, screen, text, reason)) << reason;
    return text;
}

}  // namespace packed_test
