// Loading the best scores from "high.dat" and the thumbnails beside it.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <climits>

#include "records/record_capture.h"
#include "records/record_file.h"
#include "records_fixture.h"

namespace records_test {
namespace {

using Scores = std::array<std::int32_t, 3>;

Scores best_of(const RecordTable& records) {
    return {records.best[0], records.best[1], records.best[2]};
}

struct RecordFileCase {
    const char* what;
    Bytes file;
    Scores expected;
};

Bytes three_scores_900(std::int32_t escape, std::int32_t survival, std::int32_t maxrun) {
    Bytes file = bytes_with(900, 0, le32(escape));
    const Bytes second = le32(survival);
    const Bytes third = le32(maxrun);
    std::copy(second.begin(), second.end(), file.begin() + 384);
    std::copy(third.begin(), third.end(), file.begin() + 896);
    return file;
}

using LoadRecords = RecordsTest;

// The scores of each file, read at 0, 384 and 896, with whatever lies beyond
// the end of the file read as zero bytes. The table starts from a score that
// no file holds, so a field that is beyond the end must really be set to 0.
TEST_F(LoadRecords, ReadsTheThreeFieldsOfEveryLengthOfFile) {
    const RecordFileCase cases[] = {
        {"empty file", {}, {0, 0, 0}},
        {"4 bytes 05 00 00 00", {0x05, 0x00, 0x00, 0x00}, {5, 0, 0}},
        {"900 bytes: 7 at 0, 12 at 384, 3 at 896", three_scores_900(7, 12, 3), {7, 12, 3}},
        {"12 bytes, values at 0, 4, 8: only the first counts",
         {21, 0, 0, 0, 22, 0, 0, 0, 23, 0, 0, 0},
         {21, 0, 0}},
        {"386 bytes, 2C 01 at 384", bytes_with(386, 384, {0x2C, 0x01}), {0, 300, 0}},
        {"negative value at 0", {0xFE, 0xFF, 0xFF, 0xFF}, {-2, 0, 0}},
        {"most negative value at 896", three_scores_900(-1, 0, INT32_MIN), {-1, 0, INT32_MIN}},
        {"1 byte FF: the low-order byte alone, not sign-extended", {0xFF}, {255, 0, 0}},
        {"387 bytes, field of 384 cut after three bytes",
         bytes_with(387, 384, {0x01, 0x02, 0x03}),
         {0, 0x030201, 0}},
        {"898 bytes, field of 896 cut after two bytes", bytes_with(898, 896, {0x34, 0x12}),
         {0, 0, 0x1234}},
        {"1000 bytes, everything outside the fields AA",
         [] {
             Bytes file = bytes_with(1000, 0, le32(1), 0xAA);
             const Bytes second = le32(2);
             const Bytes third = le32(3);
             std::copy(second.begin(), second.end(), file.begin() + 384);
             std::copy(third.begin(), third.end(), file.begin() + 896);
             return file;
         }(),
         {1, 2, 3}},
    };
    for (const RecordFileCase& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("high.dat", c.file);
        records.best[0] = records.best[1] = records.best[2] = -77;

        load_records(records);

        EXPECT_EQ(best_of(records), c.expected);
        EXPECT_EQ(read_file("high.dat"), c.file) << "loading must not change the file";
    }
}

TEST_F(LoadRecords, CreatesAnEmptyRecordFileWhereThereIsNone) {
    load_records(records);

    struct stat status {};
    ASSERT_EQ(::stat("high.dat", &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_size, 0);
    EXPECT_EQ(best_of(records), (Scores{0, 0, 0}));
}

// A 2 x 2 picture made by hand as a 24-bit bottom-up BMP: top row red, green;
// bottom row blue, white. Rows are 6 bytes of pixels padded to 8.
Bytes two_by_two_bmp() {
    Bytes file = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                  40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                  16, 0, 0, 0, 0x12, 0x0B, 0, 0, 0x12, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes rows = {0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0, 0,   // blue, white
                        0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0};  // red, green
    file.insert(file.end(), rows.begin(), rows.end());
    return file;
}

int count_not_black(const std::vector<std::uint16_t>& pixels) {
    int count = 0;
    for (const std::uint16_t value : pixels) {
        count += value != 0 ? 1 : 0;
    }
    return count;
}

// Each mode's picture comes from "high" + mode + ".bmp"; a missing file, a
// file that is no picture and a directory of that name leave the thumbnail
// black, and do not keep the other thumbnails from loading.
TEST_F(LoadRecords, LoadsEachThumbnailFromItsOwnFileAndLeavesTheOthersBlack) {
    write_file("high1.bmp", {'B', 'M', 0x36, 0, 0, 0, 'n', 'o', 't', ' ', 'a', ' ', 'p'});
    write_file("high2.bmp", two_by_two_bmp());

    load_records(records);

    EXPECT_EQ(count_not_black(pixels_of(records.thumbnail[0])), 0) << "high0.bmp is missing";
    EXPECT_EQ(count_not_black(pixels_of(records.thumbnail[1])), 0) << "high1.bmp is garbage";
    const auto loaded = pixels_of(records.thumbnail[2]);
    EXPECT_EQ(at(loaded, 0, 0), 0xF800);  // red
    EXPECT_EQ(at(loaded, 1, 0), 0x07E0);  // green
    EXPECT_EQ(at(loaded, 0, 1), 0x001F);  // blue
    EXPECT_EQ(at(loaded, 1, 1), 0xFFFF);  // white
    EXPECT_EQ(count_not_black(loaded), 4) << "the rest of the thumbnail stays black";

    ASSERT_EQ(::mkdir("high0.bmp", 0755), 0);
    ::unlink("high2.bmp");
    load_records(records);
    EXPECT_EQ(count_not_black(pixels_of(records.thumbnail[0])), 0) << "high0.bmp is a directory";
    EXPECT_EQ(count_not_black(pixels_of(records.thumbnail[2])), 4)
        << "a missing file leaves the picture loaded before";
}

// A "high.dat" that is no regular file is neither read nor written: a
// directory stays an empty directory, a device full of bytes reads as no
// file, and the thumbnails still load.
TEST_F(LoadRecords, TreatsARecordFileThatIsNoRegularFileAsMissing) {
    write_file("high0.bmp", two_by_two_bmp());
    ASSERT_EQ(::mkdir("high.dat", 0755), 0);

    load_records(records);
    EXPECT_EQ(best_of(records), (Scores{0, 0, 0}));
    EXPECT_TRUE(fs::is_directory("high.dat"));
    EXPECT_TRUE(fs::is_empty("high.dat"));
    EXPECT_EQ(count_not_black(pixels_of(records.thumbnail[0])), 4);

    ASSERT_EQ(::rmdir("high.dat"), 0);
    ASSERT_EQ(::symlink("/dev/urandom", "high.dat"), 0);
    load_records(records);
    EXPECT_EQ(best_of(records), (Scores{0, 0, 0})) << "random bytes were taken for scores";
}

// A pipe named "high.dat" that can only be opened for reading: opening it
// must not wait for a writer that never comes. Should it wait, the alarm
// ends the test program after 10 s instead of letting it hang.
TEST_F(LoadRecords, DoesNotWaitOnAReadOnlyPipe) {
    ASSERT_EQ(::chmod(directory().c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo("high.dat", 0444), 0);
    {
        const FileAccessAsNobody as_player;
        if (can_open_for_writing("high.dat")) {
            GTEST_SKIP() << "write access to the pipe cannot be taken away here";
        }
        ::alarm(10);
        load_records(records);
        ::alarm(0);
    }
    EXPECT_EQ(best_of(records), (Scores{0, 0, 0}));
}

// "high.dat" a link to a file that does not exist: the name is taken, so no
// file is created, neither at start-up nor by a save, and nothing is written
// through the link.
TEST_F(LoadRecords, CreatesNoFileThroughALinkThatLeadsNowhere) {
    ASSERT_EQ(::symlink("elsewhere.dat", "high.dat"), 0);

    load_records(records);
    records.best[mode_survival] = 6;
    save_record(mode_survival, records, game_screen);

    EXPECT_EQ(best_of(records), (Scores{0, 6, 0}));
    EXPECT_FALSE(fs::exists("elsewhere.dat"));
    EXPECT_TRUE(fs::is_symlink("high.dat"));
}

// An existing "high.dat" that may not be written is read through the
// read-only open and never emptied or changed.
TEST_F(LoadRecords, ReadsARecordFileThatCannotBeWrittenAndLeavesItWhole) {
    Bytes expected_file = bytes_with(388, 0, le32(5));
    expected_file[384] = 9;
    write_file("high.dat", expected_file);
    ASSERT_EQ(::chmod("high.dat", 0444), 0);
    ASSERT_EQ(::chmod(directory().c_str(), 0555), 0);
    {
        const FileAccessAsNobody as_player;
        if (can_open_for_writing("high.dat") || can_create_file_in(directory())) {
            GTEST_SKIP() << "write access cannot be taken away here";
        }
        load_records(records);
    }
    EXPECT_EQ(best_of(records), (Scores{5, 9, 0}));
    EXPECT_EQ(read_file("high.dat"), expected_file);
}

// No file and a directory that cannot be written: nothing is created and the
// scores stay 0.
TEST_F(LoadRecords, LeavesTheScoresAtZeroWhenNoFileCanBeOpenedOrCreated) {
    ASSERT_EQ(::chmod(directory().c_str(), 0555), 0);
    {
        const FileAccessAsNobody as_player;
        if (can_create_file_in(directory())) {
            GTEST_SKIP() << "write access to the directory cannot be taken away here";
        }
        load_records(records);
    }
    EXPECT_EQ(best_of(records), (Scores{0, 0, 0}));
    EXPECT_TRUE(fs::is_empty(directory()));
}

// A terminal of its own: the controlling side of a new pseudo-terminal, and
// the name of the terminal side.
struct PseudoTerminal {
    int controller = -1;
    std::string terminal;
    PseudoTerminal() {
        controller = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (controller >= 0 && (::grantpt(controller) != 0 || ::unlockpt(controller) != 0)) {
            ::close(controller);
            controller = -1;
        }
        if (controller >= 0) {
            terminal = ::ptsname(controller);
        }
    }
    ~PseudoTerminal() {
        if (controller >= 0) {
            ::close(controller);
        }
    }
};

// A record name that is a link to a terminal: a game with no controlling
// terminal (a session of its own, as when started from a desktop) loads its
// records and still has none, for the record file and for each picture.
TEST_F(LoadRecords, NoRecordNameMakesATerminalTheControllingTerminal) {
    const PseudoTerminal pty;
    if (pty.controller < 0) {
        GTEST_SKIP() << "no pseudo-terminal here";
    }
    for (const char* name : {"high.dat", "high0.bmp", "high2.bmp"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(::symlink(pty.terminal.c_str(), name), 0);
        const pid_t game = ::fork();
        ASSERT_GE(game, 0);
        if (game == 0) {
            if (::setsid() < 0) {
                ::_exit(3);
            }
            load_records(records);
            const int controlling = ::open("/dev/tty", O_RDWR | O_NOCTTY);
            ::_exit(controlling >= 0 ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(game, &status, 0), game);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the terminal became the controlling terminal";
        ::unlink(name);
    }
}

}  // namespace
}  // namespace records_test
