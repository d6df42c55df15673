// What every platform test starts from: the headless back end at program
// start with the game's screen opened, and small helpers that read the frame
// buffer back as numbers or as ASCII pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/internal/headless.h"
#include "platform/platform.h"

namespace loopchase_test {

constexpr int screen_width = 640;
constexpr int screen_height = 480;

// 5-6-5 values of the colours the tests draw with, worked out by hand.
constexpr std::uint32_t white = 0xFFFFFFFFu;
constexpr std::uint32_t black = 0xFF000000u;
constexpr std::uint32_t red = 0xFFFF0000u;
constexpr std::uint32_t green = 0xFF00FF00u;
constexpr std::uint32_t blue = 0xFF0000FFu;
constexpr std::uint16_t white_565 = 0xFFFF;
constexpr std::uint16_t red_565 = 0xF800;
constexpr std::uint16_t green_565 = 0x07E0;
constexpr std::uint16_t blue_565 = 0x001F;

class PlatformScreen : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::reset();
        ASSERT_TRUE(platform::open_screen(screen_width, screen_height, 16, 1, true, 0));
    }
};

inline std::uint16_t pixel(int x, int y) { return platform::headless::screen_pixel(x, y); }

// Pixels of the whole screen that are not black.
inline int lit_pixel_count() {
    int count = 0;
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            count += pixel(x, y) != 0 ? 1 : 0;
        }
    }
    return count;
}

// The screen area from (left, top), one text line per pixel row, rows ended by
// '\n': '.' for black, '#' for `ink`, '?' for any other value.
inline std::string picture(int left, int top, int width, int height, std::uint16_t ink) {
    std::string text;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            const std::uint16_t value = pixel(x, y);
            text += value == 0 ? '.' : value == ink ? '#' : '?';
        }
        text += '\n';
    }
    return text;
}

// An ASCII picture written as a raw string starting with a new line (for
// readable fixtures); drops that first new line.
inline std::string fixture(const char* text) {
    std::string picture_text(text);
    if (!picture_text.empty() && picture_text.front() == '\n') {
        picture_text.erase(0, 1);
    }
    return picture_text;
}

struct ImageDeleter {
    void operator()(platform::Image* image) const { platform::destroy_image(image); }
};
using OwnedImage = std::unique_ptr<platform::Image, ImageDeleter>;

inline OwnedImage make_image(int width, int height, std::uint32_t fill_colour) {
    return OwnedImage(platform::create_image(width, height, fill_colour));
}

}  // namespace loopchase_test
