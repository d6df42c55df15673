// Saving a new best score: the value in "high.dat", the quarter-size picture
// of the screen in the thumbnail and its picture file, and the two lines
// printed afterwards.
#include <sys/stat.h>
#include <unistd.h>

#include "records/record_capture.h"
#include "records/record_file.h"
#include "records_fixture.h"

namespace records_test {
namespace {

using SaveRecord = RecordsTest;

// The 5-6-5 channels of one screen pixel.
struct Pixel565 {
    std::uint32_t r5;
    std::uint32_t g6;
    std::uint32_t b5;
};

void put(int x, int y, Pixel565 pixel) {
    platform::set_pixel(static_cast<float>(x), static_cast<float>(y),
                        colour_of(pixel.r5, pixel.g6, pixel.b5));
}

struct SaveCase {
    const char* what;
    std::optional<Bytes> file_before;  // none: no file, start-up creates it empty
    std::uint8_t mode;
    std::int32_t score;
    Bytes file_after;
};

Bytes with_bytes_at(Bytes file, std::size_t offset, const Bytes& bytes) {
    if (file.size() < offset + bytes.size()) {
        file.resize(offset + bytes.size(), 0);
    }
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
    return file;
}

// Start-up loads the records, the results screen raises best[mode] and saves
// it: the four bytes of the score land at the mode's offset, a gap before
// them reads as zeros, nothing else in the file changes and it never shrinks.
TEST_F(SaveRecord, WritesTheScoreAloneAtTheOffsetOfItsMode) {
    const Bytes survival_file = bytes_with(388, 384, le32(258));
    const Bytes aa_file(1000, 0xAA);
    const SaveCase cases[] = {
        {"SURVIVAL on the empty file made at start-up: 388 bytes, zeros at 0..383",
         std::nullopt, mode_survival, 258, survival_file},
        {"then ESCAPE: bytes 0..3 written, still 388 bytes", survival_file, mode_escape, 17,
         with_bytes_at(survival_file, 0, le32(17))},
        {"MAXRUN on a 4-byte file: 900 bytes, zeros at 4..895", Bytes{5, 0, 0, 0}, mode_maxrun,
         3, with_bytes_at(bytes_with(900, 0, {5}), 896, le32(3))},
        {"ESCAPE on an empty file: 4 bytes", Bytes{}, mode_escape, 1, Bytes{1, 0, 0, 0}},
        {"SURVIVAL in a longer file: those four bytes only, two's complement", aa_file,
         mode_survival, -3, with_bytes_at(aa_file, 384, {0xFD, 0xFF, 0xFF, 0xFF})},
        {"MAXRUN over a field cut short", bytes_with(898, 896, {0x34, 0x12}, 0x11), mode_maxrun,
         0x01020304,
         with_bytes_at(bytes_with(898, 896, {0x34, 0x12}, 0x11), 896, {4, 3, 2, 1})},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink("high.dat");
        if (c.file_before) {
            write_file("high.dat", *c.file_before);
        }
        load_records(records);
        records.best[c.mode] = c.score;

        save_record(c.mode, records, game_screen);

        EXPECT_EQ(read_file("high.dat"), c.file_after);
    }
}

// The 5-6-5 value of a thumbnail pixel (u, v) in the picture file: 24-bit
// rows of 480 bytes stored bottom row first after the 54 header bytes.
std::size_t bmp_offset(int u, int v) {
    return 54 + static_cast<std::size_t>(119 - v) * 480 + static_cast<std::size_t>(u) * 3;
}

// The picture file of the mode is written whole (57654 bytes), replacing an
// old one, and it holds the new thumbnail: pixel (0, 1) is the 2 x 2 block at
// (0, 2) of the screen. The block's colour r5 = 17, g6 = 32, b5 = 3 widens to
// the bytes blue (3 << 3) | (3 >> 2) = 0x18, green (32 << 2) | (32 >> 3) = 0x84,
// red (17 << 3) | (17 >> 2) = 0x8C.
TEST_F(SaveRecord, WritesThePictureFileOfItsModeOnly) {
    const char* const names[] = {"high0.bmp", "high1.bmp", "high2.bmp"};
    for (std::uint8_t mode = 0; mode < mode_count; ++mode) {
        SCOPED_TRACE(names[mode]);
        fill_screen(0xFFFFFFFFu);  // also over the lines the last save printed
        for (const auto& [x, y] :
             {std::pair{0, 2}, std::pair{1, 2}, std::pair{0, 3}, std::pair{1, 3}}) {
            put(x, y, {17, 32, 3});
        }
        for (const char* name : names) {
            ::unlink(name);
        }
        write_file(names[mode], Bytes(100000, 0x55));
        records.best[mode] = 1;

        save_record(mode, records, game_screen);

        const std::optional<Bytes> file = read_file(names[mode]);
        ASSERT_TRUE(file.has_value());
        ASSERT_EQ(file->size(), 57654u);
        EXPECT_EQ((*file)[0], 'B');
        EXPECT_EQ((*file)[1], 'M');
        EXPECT_EQ(Bytes(file->begin() + static_cast<std::ptrdiff_t>(bmp_offset(0, 1)),
                        file->begin() + static_cast<std::ptrdiff_t>(bmp_offset(0, 1) + 3)),
                  (Bytes{0x18, 0x84, 0x8C}));
        EXPECT_EQ(Bytes(file->begin() + static_cast<std::ptrdiff_t>(bmp_offset(0, 0)),
                        file->begin() + static_cast<std::ptrdiff_t>(bmp_offset(0, 0) + 3)),
                  (Bytes{0, 0, 0}))
            << "the top row is not captured and stays black";
        EXPECT_EQ(Bytes(file->begin() + static_cast<std::ptrdiff_t>(bmp_offset(0, 2)),
                        file->begin() + static_cast<std::ptrdiff_t>(bmp_offset(0, 2) + 3)),
                  (Bytes{0xFF, 0xFF, 0xFF}));
        for (std::uint8_t other = 0; other < mode_count; ++other) {
            if (other != mode) {
                EXPECT_FALSE(fs::exists(names[other])) << names[other];
            }
        }
    }
}

// Every thumbnail pixel (u, v) of rows 1..119 is the block of four screen
// pixels whose top-left one is (4u, 4v - 2); row 0 keeps what it held.
//
// Fixture: each such block is painted in a colour of its own, u * 120 + v as a
// 5-6-5 value, and every other screen pixel white. Four equal pixels average
// to their own widened value, and truncating a widened channel gives back
// its 5 or 6 bits, so a thumbnail pixel shows exactly the code of the block
// it was taken from; a block taken from anywhere else mixes in white.
TEST_F(SaveRecord, TakesEachThumbnailPixelFromTheBlockAtFourUFourVMinusTwo) {
    const auto code = [](int u, int v) { return static_cast<std::uint16_t>(u * 120 + v); };
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const bool in_block = x % 4 < 2 && y % 4 >= 2 && y <= 475;
            platform::set_pixel(static_cast<float>(x), static_cast<float>(y),
                                in_block ? colour_of_565(code(x / 4, (y + 2) / 4)) : 0xFFFFFFFFu);
        }
    }
    constexpr std::uint32_t top_row_colour = colour_of(16, 16, 24);
    for (int u = 0; u < thumbnail_width; ++u) {
        platform::set_pixel(records.thumbnail[mode_escape], static_cast<float>(u), 0.0f,
                            top_row_colour);
    }

    save_record(mode_escape, records, game_screen);

    const auto thumbnail = pixels_of(records.thumbnail[mode_escape]);
    EXPECT_EQ(at(thumbnail, 0, 1), code(0, 1)) << "screen (0, 2), (1, 2), (0, 3), (1, 3)";
    EXPECT_EQ(at(thumbnail, 159, 119), code(159, 119))
        << "screen (636, 474), (637, 474), (636, 475), (637, 475)";
    int wrong = 0;
    for (int v = 0; v < thumbnail_height; ++v) {
        for (int u = 0; u < thumbnail_width; ++u) {
            const std::uint16_t expected = v == 0 ? value_565(16, 16, 24) : code(u, v);
            if (at(thumbnail, u, v) != expected && ++wrong <= 5) {
                ADD_FAILURE() << "thumbnail (" << u << ", " << v << ") is " << at(thumbnail, u, v)
                              << ", expected " << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The worked examples of the block average, as Read pixel gives the values.
// Read pixel widens red and blue as v * 8 + v / 4 and green as v * 4 + v / 16,
// so the screen values are chosen by hand to widen to them:
//   255 = 31 (red, blue: 248 + 7) or 63 (green: 252 + 3);  0 = 0;
//   41 = 5 and 8 = 1 (red, blue only: 40 + 1, 8 + 0; no 6-bit green widens to 41).
// Averages: 255, 255, 0, 0 -> 127.5 -> 128; 41, 41, 8, 0 -> 22.5 -> 22;
// 255, 0, 0, 0 -> 63.75 -> 64. The thumbnail keeps the top 5 (6) bits:
// 128 -> r5/b5 16, g6 32; 22 -> 2; 64 -> r5/b5 8, g6 16. Cutting the averages
// off instead of rounding them would give 127 -> 15 and 63 -> 7 (g6 15).
// Each case rotates the three examples over the three channels.
struct BlockCase {
    const char* what;
    Pixel565 block[4];  // (40, 18), (41, 18), (40, 19), (41, 19)
    std::uint16_t expected;
};

TEST_F(SaveRecord, AveragesEachChannelOfABlockToTheNearestHalvesToEven) {
    const BlockCase cases[] = {
        {"red 255,255,0,0  green 255,0,0,0  blue 41,41,8,0",
         {{31, 63, 5}, {31, 0, 5}, {0, 0, 1}, {0, 0, 0}},
         value_565(16, 16, 2)},
        {"red 255,0,0,0  green 255,255,0,0  blue 255,255,0,0",
         {{31, 63, 31}, {0, 63, 31}, {0, 0, 0}, {0, 0, 0}},
         value_565(8, 32, 16)},
        {"red 41,41,8,0  green 255,0,0,0  blue 255,0,0,0",
         {{5, 63, 31}, {5, 0, 0}, {1, 0, 0}, {0, 0, 0}},
         value_565(2, 16, 8)},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.what);
        platform::clear_screen();
        put(40, 18, c.block[0]);
        put(41, 18, c.block[1]);
        put(40, 19, c.block[2]);
        put(41, 19, c.block[3]);

        save_record(mode_survival, records, game_screen);

        // The block at (40, 18) is thumbnail pixel (10, 5): 40 = 4 * 10, 18 = 4 * 5 - 2.
        const auto thumbnail = pixels_of(records.thumbnail[mode_survival]);
        EXPECT_EQ(at(thumbnail, 10, 5), c.expected);
        EXPECT_EQ(at(thumbnail, 9, 5), 0);
        EXPECT_EQ(at(thumbnail, 11, 5), 0);
        EXPECT_EQ(at(thumbnail, 10, 4), 0);
        EXPECT_EQ(at(thumbnail, 10, 6), 0);
    }
}

// The same rule on channel sums directly, where the choice of the even
// neighbour can be seen: after the 5- or 6-bit truncation of the thumbnail
// it cannot (k + 0.5 rounds differently to even than away from zero only
// for an even k, and k + 1 is then odd, never a multiple of 4 or 8).
TEST(AverageOfBlock, RoundsSumTimesAQuarterToNearestHalvesToEven) {
    const std::pair<std::int32_t, int> cases[] = {
        {510, 128},  // 127.5
        {90, 22},    // 22.5
        {255, 64},   // 63.75
        {2, 0},      // 0.5
        {6, 2},      // 1.5
        {10, 2},     // 2.5
        {14, 4},     // 3.5
        {1, 0},      // 0.25
        {3, 1},      // 0.75
        {0, 0},
        {1020, 255},  // four white pixels
    };
    for (const auto& [sum, expected] : cases) {
        EXPECT_EQ(static_cast<int>(records::average_of_block(sum)), expected) << "sum " << sum;
    }
}

// A position beyond the right or bottom edge of the screen reads -1, which
// adds 255 to every channel sum. With the game's 640 x 480 such blocks land
// outside the thumbnail; a screen of 637 x 475 behind the same ScreenInfo
// brings them inside. All black on screen:
//   column u = 159 (x 636 in, 637 out) and row v = 119 (y 474 in, 475 out):
//     two of four off the screen: 510 / 4 = 127.5 -> 128 -> r5 16, g6 32, b5 16;
//   pixel (159, 119): three of four: 765 / 4 = 191.25 -> 191 -> r5 23, g6 47, b5 23.
TEST_F(SaveRecord, CountsPositionsOffTheScreenAsWhite) {
    platform::headless::reset();
    ASSERT_TRUE(platform::open_screen(637, 475, 16, 1, true, 0));

    save_record(mode_maxrun, records, game_screen);

    const auto thumbnail = pixels_of(records.thumbnail[mode_maxrun]);
    const std::uint16_t half_white = value_565(16, 32, 16);
    int wrong = 0;
    for (int v = 0; v < thumbnail_height; ++v) {
        for (int u = 0; u < thumbnail_width; ++u) {
            std::uint16_t expected = 0;
            if (v >= 1 && (u == 159 || v == 119)) {
                expected = u == 159 && v == 119 ? value_565(23, 47, 23) : half_white;
            }
            if (at(thumbnail, u, v) != expected && ++wrong <= 5) {
                ADD_FAILURE() << "thumbnail (" << u << ", " << v << ") is " << at(thumbnail, u, v)
                              << ", expected " << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

std::vector<std::uint16_t> rows_of_screen(int top, int count) {
    const std::uint16_t* pixels = platform::headless::screen_pixels();
    return {pixels + static_cast<std::ptrdiff_t>(top) * 640,
            pixels + static_cast<std::ptrdiff_t>(top + count) * 640};
}

// The screen as it was during the 35 ms wait, taken when the clock passes
// the start of the wait.
std::vector<std::uint16_t> screen_during_wait;
void take_screen_during_wait() { screen_during_wait = rows_of_screen(72, 16); }

constexpr std::uint32_t results_colour = 0xFFE1E196u;

void print_lines_by_hand() {
    platform::set_colour(results_colour, 0, platform::keep_background);
    platform::set_text_position(10, 1);
    platform::print_text("saving..", true);
    platform::print_text("press button to continue", true);
}

// The results screen leaves the text position at row 10, column 1 and the
// colour 0xFFE1E196. "saving.." is printed there, after a 35 ms wait "press
// button to continue" below it, each ending with a new line; both only after
// the capture, so the thumbnail of the white screen stays white.
TEST_F(SaveRecord, PrintsTwoLinesAfterTheCaptureAroundA35msWait) {
    fill_screen(0xFFFFFFFFu);
    platform::set_colour(results_colour, 0, platform::keep_background);
    platform::set_text_position(10, 1);
    const std::int64_t start = platform::headless::now_ns();
    screen_during_wait.clear();
    platform::headless::set_limit(start, take_screen_during_wait);

    save_record(mode_escape, records, game_screen);

    EXPECT_EQ(platform::headless::now_ns() - start, 35'000'000);
    platform::print_text("#", false);  // where the text position was left
    const auto printed = rows_of_screen(72, 24);

    fill_screen(0xFFFFFFFFu);
    print_lines_by_hand();
    platform::print_text("#", false);
    EXPECT_TRUE(printed == rows_of_screen(72, 24)) << "rows 10 to 12 differ from the lines";

    fill_screen(0xFFFFFFFFu);
    platform::set_colour(results_colour, 0, platform::keep_background);
    platform::set_text_position(10, 1);
    platform::print_text("saving..", true);
    EXPECT_TRUE(screen_during_wait == rows_of_screen(72, 16))
        << "during the wait only \"saving..\" is on the screen";

    const auto thumbnail = pixels_of(records.thumbnail[mode_escape]);
    for (int v = 1; v < thumbnail_height; ++v) {
        for (int u = 0; u < thumbnail_width; ++u) {
            ASSERT_EQ(at(thumbnail, u, v), 0xFFFF) << "thumbnail (" << u << ", " << v << ")";
        }
    }
}

// A record file that may not be written keeps its bytes, and no picture is
// written beside a score that was not: it would show another game's result
// beside the stored score.
TEST_F(SaveRecord, LeavesARecordFileThatCannotBeWrittenAsItWas) {
    const Bytes file = with_bytes_at(bytes_with(388, 0, le32(5)), 384, le32(9));
    write_file("high.dat", file);
    ASSERT_EQ(::chmod("high.dat", 0444), 0);
    ASSERT_EQ(::chmod(directory().c_str(), 0777), 0);
    {
        const FileAccessAsNobody as_player;
        if (can_open_for_writing("high.dat")) {
            GTEST_SKIP() << "write access cannot be taken away here";
        }
        load_records(records);
        records.best[mode_survival] = 10;
        save_record(mode_survival, records, game_screen);
    }
    EXPECT_EQ(records.best[mode_escape], 5);
    EXPECT_EQ(read_file("high.dat"), file);
    EXPECT_FALSE(fs::exists("high1.bmp"));
}

// A directory that cannot be written: the save returns, nothing on disk
// changes (no score, no picture, no temporary file left), the thumbnail in
// memory shows the new picture and the lines are printed.
TEST_F(SaveRecord, ChangesNothingOnDiskInADirectoryThatCannotBeWritten) {
    write_file("high.dat", bytes_with(4, 0, le32(5)));
    write_file("high0.bmp", Bytes(70, 0x42));
    ASSERT_EQ(::chmod("high.dat", 0444), 0);
    ASSERT_EQ(::chmod(directory().c_str(), 0555), 0);
    const auto before = directory_contents(directory());
    fill_screen(0xFFFFFFFFu);
    platform::set_colour(results_colour, 0, platform::keep_background);
    platform::set_text_position(10, 1);
    {
        const FileAccessAsNobody as_player;
        if (can_create_file_in(directory()) || can_open_for_writing("high.dat")) {
            GTEST_SKIP() << "write access cannot be taken away here";
        }
        records.best[mode_escape] = 50;
        save_record(mode_escape, records, game_screen);
    }
    EXPECT_EQ(directory_contents(directory()), before);
    const auto printed = rows_of_screen(72, 16);
    EXPECT_EQ(at(pixels_of(records.thumbnail[mode_escape]), 80, 60), 0xFFFF);

    fill_screen(0xFFFFFFFFu);
    print_lines_by_hand();
    EXPECT_TRUE(printed == rows_of_screen(72, 16));
}

// A "high.dat" that is a directory is not written into, and the picture
// file, whose score has nowhere to go, is not written either.
TEST_F(SaveRecord, DoesNotWriteIntoARecordFileThatIsADirectory) {
    ASSERT_EQ(::mkdir("high.dat", 0755), 0);
    records.best[mode_maxrun] = 4;

    save_record(mode_maxrun, records, game_screen);

    EXPECT_TRUE(fs::is_directory("high.dat"));
    EXPECT_TRUE(fs::is_empty("high.dat"));
    EXPECT_FALSE(fs::exists("high2.bmp"));
}

}  // namespace
}  // namespace records_test
