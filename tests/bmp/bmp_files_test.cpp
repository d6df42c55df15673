// The picture files on disk: which files the loader opens at all, and that a
// save either replaces the old file whole or leaves it as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "bmp_fixtures.h"
#include "platform/internal/bmp.h"

namespace bmp_test {
namespace {

namespace fs = std::filesystem;

Bytes one_red_pixel() {
    BmpLayout layout;
    layout.width = 1;
    layout.height = 1;
    layout.codes = {{0xFF0000u}};
    return make_bmp(layout);
}

bool is_untouched(platform::ImageBuffer image, std::uint16_t colour) {
    return std::all_of(image->pixels.begin(), image->pixels.end(),
                       [colour](std::uint16_t p) { return p == colour; });
}

TEST_F(BmpTest, LoadsOnlyRegularFilesOfAcceptedSize) {
    platform::ImageBuffer image = make_image(4, 4, 0xFF1046A0u);
    ASSERT_TRUE(is_untouched(image, 0x1234));

    EXPECT_FALSE(platform::load_bmp_into_image(path("missing.bmp").c_str(), image));

    fs::create_directory(path("folder.bmp"));
    EXPECT_FALSE(platform::load_bmp_into_image(path("folder.bmp").c_str(), image));

    // A pipe with no writer: refused at once instead of waiting for data.
    ASSERT_EQ(::mkfifo(path("pipe.bmp").c_str(), 0644), 0);
    EXPECT_FALSE(platform::load_bmp_into_image(path("pipe.bmp").c_str(), image));

    // A good picture followed by a hole up to one byte past the limit.
    write_bytes(path("huge.bmp"), one_red_pixel());
    fs::resize_file(path("huge.bmp"), platform::detail::largest_accepted_bmp + 1);
    EXPECT_FALSE(platform::load_bmp_into_image(path("huge.bmp").c_str(), image));

    EXPECT_FALSE(platform::load_bmp_into_image(nullptr, image));
    EXPECT_TRUE(is_untouched(image, 0x1234));

    // The same picture at exactly the limit is taken.
    fs::resize_file(path("huge.bmp"), platform::detail::largest_accepted_bmp);
    EXPECT_TRUE(platform::load_bmp_into_image(path("huge.bmp").c_str(), image));
    EXPECT_EQ(image->pixels[0], 0xF800);
    EXPECT_EQ(image->pixels[1], 0x1234);
}

TEST_F(BmpTest, NullImageIsNeitherLoadedNorSaved) {
    write_bytes(path("red.bmp"), one_red_pixel());
    EXPECT_FALSE(platform::load_bmp_into_image(path("red.bmp").c_str(), nullptr));
    EXPECT_FALSE(platform::save_image_bmp(path("none.bmp").c_str(), nullptr));
    EXPECT_FALSE(fs::exists(path("none.bmp")));
}

TEST_F(BmpTest, SaveReplacesAnOldFileWhole) {
    const Bytes old_content(100000, 0x5A);  // longer than the new file
    write_bytes(path("high1.bmp"), old_content);
    platform::ImageBuffer image = make_image(160, 120, 0xFFFFFFFFu);

    ASSERT_TRUE(platform::save_image_bmp(path("high1.bmp").c_str(), image));
    const Bytes file = read_bytes(path("high1.bmp"));
    ASSERT_EQ(file.size(), 57654u);
    EXPECT_TRUE(std::all_of(file.begin() + 54, file.end(), [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(names_in_directory(), std::vector<std::string>{"high1.bmp"});
}

TEST_F(BmpTest, SavedFileTakesItsModeFromTheUmask) {
    platform::ImageBuffer image = make_image(2, 2, 0xFF000000u);
    for (const auto& [mask, mode] : {std::pair{022, 0644}, std::pair{077, 0600}}) {
        SCOPED_TRACE(mask);
        const mode_t previous = ::umask(static_cast<mode_t>(mask));
        const bool saved = platform::save_image_bmp(path("mode.bmp").c_str(), image);
        ::umask(previous);
        ASSERT_TRUE(saved);
        struct stat status {};
        ASSERT_EQ(::stat(path("mode.bmp").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, static_cast<mode_t>(mode));
    }
}

// The file size limit makes the write stop partway through the new file.
TEST_F(BmpTest, SaveThatFailsMidwayKeepsTheOldFile) {
    write_bytes(path("high1.bmp"), {9, 8, 7});
    platform::ImageBuffer image = make_image(160, 120, 0xFF000000u);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 4096;
    void (*const previous_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = platform::save_image_bmp(path("high1.bmp").c_str(), image);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previous_handler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(read_bytes(path("high1.bmp")), (Bytes{9, 8, 7}));
    EXPECT_EQ(names_in_directory(), std::vector<std::string>{"high1.bmp"});
}

TEST_F(BmpTest, SaveIntoAMissingDirectoryFails) {
    platform::ImageBuffer image = make_image(160, 120, 0xFF000000u);
    EXPECT_FALSE(platform::save_image_bmp(path("no/such/place/high0.bmp").c_str(), image));
    EXPECT_TRUE(names_in_directory().empty());
}

TEST_F(BmpTest, SaveOntoADirectoryLeavesItAsItWas) {
    fs::create_directory(path("high2.bmp"));
    write_bytes(path("high2.bmp") / "inside", {1, 2, 3});
    platform::ImageBuffer image = make_image(160, 120, 0xFF000000u);

    EXPECT_FALSE(platform::save_image_bmp(path("high2.bmp").c_str(), image));
    EXPECT_TRUE(fs::is_directory(path("high2.bmp")));
    EXPECT_EQ(read_bytes(path("high2.bmp") / "inside"), (Bytes{1, 2, 3}));
    EXPECT_EQ(names_in_directory(), std::vector<std::string>{"high2.bmp"});

    // A directory name with a trailing slash is no file name either.
    EXPECT_FALSE(platform::save_image_bmp((directory_.string() + "/").c_str(), image));
    EXPECT_EQ(names_in_directory(), std::vector<std::string>{"high2.bmp"});
}

TEST_F(BmpTest, SaveIntoAReadOnlyDirectoryKeepsTheOldFile) {
    write_bytes(path("high0.bmp"), {9, 8, 7});
    fs::permissions(directory_, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(directory_.c_str(), W_OK) == 0) {
        GTEST_SKIP() << "this user can write into a read-only directory (root)";
    }
    platform::ImageBuffer image = make_image(160, 120, 0xFF000000u);
    EXPECT_FALSE(platform::save_image_bmp(path("high0.bmp").c_str(), image));
    EXPECT_EQ(read_bytes(path("high0.bmp")), (Bytes{9, 8, 7}));
    EXPECT_EQ(names_in_directory(), std::vector<std::string>{"high0.bmp"});
}

}  // namespace
}  // namespace bmp_test
