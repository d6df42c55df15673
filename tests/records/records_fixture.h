// What every records test starts from: a fresh, empty working directory of
// its own, the headless back end at program start with the game's screen
// open, and a RecordTable as start-up leaves it before loading (three black
// 160 x 120 thumbnails, best scores 0). Plus helpers for the files in that
// directory and for reading a thumbnail back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/game_records.h"
#include "platform/internal/headless.h"
#include "platform/platform.h"

namespace records_test {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr int thumbnail_width = 160;
constexpr int thumbnail_height = 120;
constexpr std::uint32_t opaque_black = 0xFF000000u;
constexpr ScreenInfo game_screen{640, 480, 320, 240};

// The colour whose 5-6-5 form (truncation) is exactly r5, g6, b5.
constexpr std::uint32_t colour_of(std::uint32_t r5, std::uint32_t g6, std::uint32_t b5) {
    return 0xFF000000u | r5 << 19 | g6 << 10 | b5 << 3;
}
constexpr std::uint32_t colour_of_565(std::uint16_t pixel) {
    return colour_of(pixel >> 11 & 0x1Fu, pixel >> 5 & 0x3Fu, pixel & 0x1Fu);
}
constexpr std::uint16_t value_565(std::uint32_t r5, std::uint32_t g6, std::uint32_t b5) {
    return static_cast<std::uint16_t>(r5 << 11 | g6 << 5 | b5);
}

inline Bytes le32(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

// `size` zero bytes (or `fill` bytes) with `bytes` placed at `offset`.
inline Bytes bytes_with(std::size_t size, std::size_t offset, const Bytes& bytes,
                        std::uint8_t fill = 0) {
    Bytes out(size, fill);
    for (std::size_t i = 0; i < bytes.size() && offset + i < size; ++i) {
        out[offset + i] = bytes[i];
    }
    return out;
}

inline void write_file(const fs::path& name, const Bytes& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::optional<Bytes> read_file(const fs::path& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every entry of the directory with its content (empty for what is not a
// regular file), to show that nothing on disk changed.
inline std::map<std::string, Bytes> directory_contents(const fs::path& directory) {
    std::map<std::string, Bytes> contents;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        contents[name] = entry.is_regular_file() ? read_file(entry.path()).value_or(Bytes{})
                                                 : Bytes{};
    }
    return contents;
}

// Opened for reading and writing as the game first tries it (a pipe opened
// this way does not wait for the other end).
inline bool can_open_for_writing(const char* name) {
    const int descriptor = ::open(name, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    ::close(descriptor);
    return true;
}

inline bool can_create_file_in(const fs::path& directory) {
    const fs::path probe = directory / "probe.tmp";
    const int descriptor = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return false;
    }
    ::close(descriptor);
    ::unlink(probe.c_str());
    return true;
}

// Root passes every permission check, so file modes alone cannot make a
// file unwritable for it. While one of these lives, this thread's file
// accesses are checked as those of the user "nobody" (file-system user and
// group id 65534; the kernel drops root's file-permission powers for it), and
// the modes count as they would for any player. Without root it changes
// nothing: the modes apply anyway. A test still checks the result (with
// can_open_for_writing / can_create_file_in) and skips when the platform
// does not let it take away write access.
class FileAccessAsNobody {
public:
    FileAccessAsNobody() {
        if (::geteuid() == 0) {
            ::setfsgid(nobody);
            ::setfsuid(nobody);
            active_ = true;
        }
    }
    ~FileAccessAsNobody() {
        if (active_) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    FileAccessAsNobody(const FileAccessAsNobody&) = delete;
    FileAccessAsNobody& operator=(const FileAccessAsNobody&) = delete;

private:
    static constexpr unsigned nobody = 65534;
    bool active_ = false;
};

class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        original_directory_ = fs::current_path();
        std::string name = (fs::temp_directory_path() / "loopchase-records-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        directory_ = name;
        ASSERT_EQ(::chdir(directory_.c_str()), 0);

        platform::headless::reset();
        ASSERT_TRUE(platform::open_screen(640, 480, 16, 1, true, 0));
        for (ImageBuffer& thumbnail : records.thumbnail) {
            thumbnail = platform::create_image(thumbnail_width, thumbnail_height, opaque_black);
            ASSERT_NE(thumbnail, nullptr);
        }
    }

    void TearDown() override {
        for (ImageBuffer& thumbnail : records.thumbnail) {
            platform::destroy_image(thumbnail);
            thumbnail = nullptr;
        }
        EXPECT_EQ(::chdir(original_directory_.c_str()), 0);
        std::error_code ignored;
        fs::permissions(directory_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(directory_, ignored);
    }

    const fs::path& directory() const { return directory_; }

    // The thumbnail as 5-6-5 values, row-major, read back through the screen:
    // blitting onto a black screen combines by exclusive-or with 0, a copy.
    static std::vector<std::uint16_t> pixels_of(ImageBuffer thumbnail) {
        platform::clear_screen();
        platform::blit_image(0.0f, 0.0f, thumbnail);
        std::vector<std::uint16_t> pixels;
        for (int y = 0; y < thumbnail_height; ++y) {
            for (int x = 0; x < thumbnail_width; ++x) {
                pixels.push_back(platform::headless::screen_pixel(x, y));
            }
        }
        return pixels;
    }

    static std::uint16_t at(const std::vector<std::uint16_t>& pixels, int x, int y) {
        return pixels[static_cast<std::size_t>(y) * thumbnail_width + static_cast<std::size_t>(x)];
    }

    static void fill_screen(std::uint32_t colour) {
        platform::draw_line_or_box(0.0f, 0.0f, 639.0f, 479.0f, colour, 2, 0xFFFF);
    }

    RecordTable records{};

private:
    fs::path original_directory_;
    fs::path directory_;
};

}  // namespace records_test
