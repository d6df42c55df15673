// The picture files on disk: which files the loader opens at all, and that a
// save either replaces the old file whole or leaves it as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <csignal>
#include <fstream>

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

TEST_F(BmpImage, LoadsOnlyRegularFilesOfAcceptedSize) {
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

TEST_F(BmpImage, NullImageIsNeitherLoadedNorSaved) {
    write_bytes(path("red.bmp"), one_red_pixel());
    EXPECT_FALSE(platform::load_bmp_into_image(path("red.bmp").c_str(), nullptr));
    EXPECT_FALSE(platform::save_image_bmp(path("none.bmp").c_str(), nullptr));
    EXPECT_FALSE(fs::exists(path("none.bmp")));
}

TEST_F(BmpImage, SaveReplacesAnOldFileWhole) {
    const Bytes old_content(100000, 0x5A);  // longer than the new file
    write_bytes(path("high1.bmp"), old_content);
    platform::ImageBuffer image = make_image(160, 120, 0xFFFFFFFFu);

    ASSERT_TRUE(platform::save_image_bmp(path("high1.bmp").c_str(), image));
    const Bytes file = read_bytes(path("high1.bmp"));
    ASSERT_EQ(file.size(), 57654u);
    EXPECT_TRUE(std::all_of(file.begin() + 54, file.end(), [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(names_in_directory(), std::vector<std::string>{"high1.bmp"});
}

TEST_F(BmpImage, ANewFileTakesItsModeFromTheUmask) {
    platform::ImageBuffer image = make_image(2, 2, 0xFF000000u);
    for (const auto& [mask, mode] : {std::pair{022, 0644}, std::pair{077, 0600}}) {
        SCOPED_TRACE(mask);
        fs::remove(path("mode.bmp"));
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
TEST_F(BmpImage, SaveThatFailsMidwayKeepsTheOldFile) {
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

TEST_F(BmpImage, SaveIntoAMissingDirectoryFails) {
    platform::ImageBuffer image = make_image(160, 120, 0xFF000000u);
    EXPECT_FALSE(platform::save_image_bmp(path("no/such/place/high0.bmp").c_str(), image));
    EXPECT_TRUE(names_in_directory().empty());
}

TEST_F(BmpImage, SaveOntoADirectoryLeavesItAsItWas) {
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

TEST_F(BmpImage, SaveIntoAReadOnlyDirectoryKeepsTheOldFile) {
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

// The headers of a valid 24-bit picture of 4096 x 5461 pixels, its rows
// (all black) filling the file to just under the loader's size limit.
Bytes headers_of_a_big_picture() {
    constexpr std::uint32_t width = 4096;
    constexpr std::uint32_t height = 5461;
    constexpr std::uint32_t rows = width * 3 * height;
    Bytes file = {'B', 'M'};
    for (const std::uint32_t field : {54 + rows, 0u, 54u, 40u, width, height}) {
        put_u32(file, field);
    }
    put_u16(file, 1);
    put_u16(file, 24);
    for (const std::uint32_t field : {0u, rows, 2834u, 2834u, 0u, 0u}) {
        put_u32(file, field);
    }
    return file;
}

std::uint64_t address_space_in_use() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

#if defined(__SANITIZE_ADDRESS__)
#define LOOPCHASE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LOOPCHASE_ADDRESS_SANITIZER 1
#endif
#endif

// With the address space limited to 32 MiB more than the process already
// uses, a valid 64 MiB picture cannot be held: it is refused like a broken
// one, the image stays as it was, and a small picture still loads. The
// child process would die of an uncaught std::bad_alloc otherwise.
TEST_F(BmpImage, RefusesAPictureTooBigForTheMemoryAllowed) {
#ifdef LOOPCHASE_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here allows";
#endif
    const Bytes headers = headers_of_a_big_picture();
    write_bytes(path("big.bmp"), headers);
    fs::resize_file(path("big.bmp"), 54 + 4096u * 3 * 5461);
    ASSERT_LE(fs::file_size(path("big.bmp")), platform::detail::largest_accepted_bmp);
    write_bytes(path("red.bmp"), one_red_pixel());
    platform::ImageBuffer image = make_image(160, 120, 0xFF1046A0u);
    {
        platform::ImageBuffer unlimited = make_image(160, 120, 0xFF1046A0u);
        ASSERT_TRUE(platform::load_bmp_into_image(path("big.bmp").c_str(), unlimited))
            << "without a limit the picture is taken";
    }

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlim_t limit = address_space_in_use() + (32u << 20);
        const rlimit address_space{limit, limit};
        if (::setrlimit(RLIMIT_AS, &address_space) != 0) {
            ::_exit(3);
        }
        const bool big = platform::load_bmp_into_image(path("big.bmp").c_str(), image);
        const bool untouched = is_untouched(image, 0x1234);
        const bool small = platform::load_bmp_into_image(path("red.bmp").c_str(), image);
        ::_exit(big ? 1 : !untouched ? 2 : !small ? 4 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "the loader died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: taken, 2: image changed, 3: no limit, 4: small picture refused";
}

}  // namespace
}  // namespace bmp_test
