// The game among faulty files: a read-only directory, names taken by
// directories, broken pictures, a full disk, and a process killed while it
// saves a picture. Whatever happens, the game goes on, nothing is printed,
// and no record file is emptied or left half-written.
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "game/game_fixture.h"
#include "records/record_capture.h"
#include "records/records_fixture.h"
#include "shell/game.h"

namespace {

using records_test::Bytes;
using records_test::directory_contents;
using records_test::le32;
using records_test::read_file;
using records_test::write_file;
namespace fs = std::filesystem;

void hung() { throw std::runtime_error("the game did not end"); }

// The whole game: ESCAPE, a run in which the marker scatters the swarm and
// runs out of the arena, the results screen, Esc. With a best score below 0
// in "high.dat" the escape (with no ring) is a new best score, so the game
// tries to save it.
constexpr const char* escape_and_quit =
    "0 mouse 600 100 0\n"
    "800 mouse 300 300 1\n"
    "810 mouse 300 300 0\n"
    "830 mouse 639 240 1\n"
    "850 mouse 639 240 0\n"
    "3000 press esc\n";

void play_whole_game() {
    platform::headless::reset();
    platform::headless::set_limit(600'000'000'000, hung);
    game_test::load_script(escape_and_quit);
    run_game();
}

// The results screen's outcome stays on the last screen, and the game ended
// through the Esc pressed there.
void expect_the_escape_was_played() {
    EXPECT_EQ(game_test::text_cells(9, 36, 7), game_test::cells_showing("ESCAPE!", 0xFF96FA96u));
    EXPECT_EQ(platform::is_key_down(platform::scan::esc), -1);
    EXPECT_GE(platform::headless::now_ns(), 3'000'000'000);
}

class FileFaults : public records_test::RecordsTest {};

TEST_F(FileFaults, AReadOnlyDirectoryChangesNothing) {
    write_file("high.dat", le32(-1));
    write_file("high0.bmp", Bytes{'B', 'M', 1, 2, 3});
    fs::permissions(directory(), fs::perms::owner_read | fs::perms::owner_exec);
    const auto before = directory_contents(directory());
    {
        const records_test::FileAccessAsNobody as_a_player;
        if (records_test::can_create_file_in(directory())) {
            GTEST_SKIP() << "this system lets the test write into a read-only directory";
        }
        play_whole_game();
    }
    expect_the_escape_was_played();
    EXPECT_EQ(directory_contents(directory()), before);
}

TEST_F(FileFaults, NamesTakenByDirectoriesAreLeftAlone) {
    fs::create_directory("high.dat");
    fs::create_directory("high0.bmp");
    play_whole_game();
    expect_the_escape_was_played();
    EXPECT_TRUE(fs::is_directory("high.dat"));
    EXPECT_TRUE(fs::is_directory("high0.bmp"));
    EXPECT_TRUE(fs::is_empty("high.dat"));
}

TEST_F(FileFaults, APictureNameTakenByADirectoryStillSavesTheScore) {
    write_file("high.dat", le32(-1));
    fs::create_directory("high0.bmp");
    play_whole_game();
    expect_the_escape_was_played();
    EXPECT_EQ(read_file("high.dat"), le32(0));
    EXPECT_TRUE(fs::is_directory("high0.bmp"));
}

TEST_F(FileFaults, BrokenPicturesAreReplacedByTheNewRecord) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes forged(54, 0);
    forged[0] = 'B';
    forged[1] = 'M';
    forged[10] = 54;
    forged[14] = 40;
    forged[18] = 0xFF;  // width 255, height 65535: far more rows than the file holds
    forged[22] = 0xFF;
    forged[23] = 0xFF;
    forged[26] = 1;
    forged[28] = 24;
    const Case cases[] = {{"truncated", Bytes{'B', 'M', 0x36, 0xE1}}, {"forged", forged}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("high.dat", le32(-1));
        write_file("high0.bmp", c.bytes);
        play_whole_game();
        expect_the_escape_was_played();
        const auto picture = read_file("high0.bmp");
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->size(), 57654u);
        EXPECT_EQ(read_file("high.dat"), le32(0));
    }
}

// A small file system of its own, full to the last byte.
class FullDisk : public records_test::RecordsTest {
protected:
    fs::path disk;

    void SetUp() override {
        RecordsTest::SetUp();
        disk = directory() / "disk";
        fs::create_directory(disk);
        if (::geteuid() != 0 || ::mount("loopchase-test", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
            mounted_ = false;
            GTEST_SKIP() << "a full disk needs a small tmpfs, which only root can mount here";
        }
        mounted_ = true;
        fs::current_path(disk);
    }

    void TearDown() override {
        fs::current_path(directory());
        if (mounted_) {
            ::umount(disk.c_str());
        }
        RecordsTest::TearDown();
    }

    static void fill_the_disk() {
        std::FILE* filler = std::fopen("filler", "wb");
        ASSERT_NE(filler, nullptr);
        const std::vector<char> block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
        }
        std::fclose(filler);
        std::FILE* more = std::fopen("filler-tail", "wb");  // the last bytes of a partly filled page
        if (more != nullptr) {
            while (std::fputc('x', more) != EOF && std::fflush(more) == 0) {
            }
            std::fclose(more);
        }
    }

private:
    bool mounted_ = false;
};

TEST_F(FullDisk, TheOldPictureStaysWholeAndTheGameGoesOn) {
    write_file("high.dat", le32(-1));
    const Bytes old_picture(57654, 0x42);
    write_file("high0.bmp", old_picture);
    fill_the_disk();
    play_whole_game();
    expect_the_escape_was_played();
    // The new picture has no room, so the new score is not written either:
    // the old score stays with the old picture that shows it.
    EXPECT_EQ(read_file("high0.bmp"), old_picture);
    EXPECT_EQ(read_file("high.dat"), le32(-1));
    for (const auto& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "high.dat" || name == "high0.bmp" || name.rfind("filler", 0) == 0)
            << "left behind: " << name;
    }
}

// A folder the player may not write, so that the picture can only be
// rewritten in place, on a full disk, with an old picture far smaller than
// the new one: the new one cannot get its room, so the old one stays whole
// (no fragment of the new one), and so does the score that goes with it.
TEST_F(FullDisk, APictureThatCanOnlyBeRewrittenInPlaceStaysWhole) {
    write_file("high.dat", le32(-1));
    const Bytes old_picture(100, 0x42);
    write_file("high0.bmp", old_picture);
    fs::permissions("high.dat", fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                    ~fs::perms::others_exec);
    fs::permissions("high0.bmp", fs::status("high.dat").permissions());
    fill_the_disk();
    fs::permissions(".", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    {
        const records_test::FileAccessAsNobody as_a_player;
        if (records_test::can_create_file_in(".") || !records_test::can_open_for_writing("high0.bmp")) {
            GTEST_SKIP() << "the folder's and files' modes cannot be made to count here";
        }
        play_whole_game();
    }
    fs::permissions(".", fs::perms::owner_all, fs::perm_options::add);
    expect_the_escape_was_played();
    EXPECT_EQ(read_file("high0.bmp"), old_picture);
    EXPECT_EQ(read_file("high.dat"), le32(-1));
}

class KilledSave : public records_test::RecordsTest {};

// A process saving pictures one after another is killed at random moments;
// the file is then always one of the two pictures, whole.
TEST_F(KilledSave, ThePictureIsAlwaysTheOldOrTheNewOneWhole) {
    ImageBuffer first = records.thumbnail[0];
    ImageBuffer second = records.thumbnail[1];
    for (int y = 0; y < 120; ++y) {
        platform::set_pixel(first, 5.0f, static_cast<float>(y), 0xFFFF0000u);
        platform::set_pixel(second, 9.0f, static_cast<float>(y), 0xFF00FF00u);
    }
    ASSERT_TRUE(platform::save_image_bmp("first.bmp", first));
    ASSERT_TRUE(platform::save_image_bmp("second.bmp", second));
    const auto first_bytes = read_file("first.bmp");
    const auto second_bytes = read_file("second.bmp");
    ASSERT_TRUE(first_bytes && second_bytes);
    ASSERT_TRUE(platform::save_image_bmp("high0.bmp", first));

    std::mt19937 random_delay(12345);
    int kills_during_saves = 0;
    for (int round = 0; round < 150; ++round) {
        const pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            for (int i = 0;; ++i) {
                platform::save_image_bmp("high0.bmp", i % 2 == 0 ? second : first);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200 + random_delay() % 3000));
        ::kill(saver, SIGKILL);
        int status = 0;
        ::waitpid(saver, &status, 0);
        kills_during_saves += WIFSIGNALED(status) ? 1 : 0;
        const auto now = read_file("high0.bmp");
        ASSERT_TRUE(now.has_value()) << "round " << round;
        ASSERT_TRUE(*now == *first_bytes || *now == *second_bytes) << "round " << round << ": a partial picture";
    }
    EXPECT_EQ(kills_during_saves, 150);
}

}  // namespace
