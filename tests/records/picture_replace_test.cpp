// Where a save puts the new picture: only where the picture could have been
// rewritten, through a link onto its target, with the old file's mode, in
// place when the directory takes no new file, and with the leftovers of
// killed saves cleared away.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "records/record_capture.h"
#include "records/record_file.h"
#include "records_fixture.h"

namespace records_test {
namespace {

constexpr std::size_t picture_size = 57654;

class PictureReplacement : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        write_file("high.dat", le32(1));
        fill_screen(0xFFFFFFFFu);
    }

    // A new best score of 2 in ESCAPE over the stored 1.
    void save_a_new_best() {
        records.best[mode_escape] = 2;
        save_record(mode_escape, records, game_screen);
    }

    static mode_t mode_of(const char* name) {
        struct stat status {};
        return ::stat(name, &status) == 0 ? status.st_mode & 07777 : 0;
    }

    // The white results screen: the picture's bottom row, the first stored, is white.
    static bool is_new_picture(const std::optional<Bytes>& file) {
        return file && file->size() == picture_size && (*file)[0] == 'B' && (*file)[54] == 0xFF;
    }
};

const Bytes old_picture(100, 0x42);

// As a player (not root): a picture that may not be written stays as it is,
// mode and all, and so does the score beside it, which the old picture shows.
TEST_F(PictureReplacement, LeavesAPictureThatCannotBeOpenedForWriting) {
    write_file("high0.bmp", old_picture);
    ASSERT_EQ(::chmod("high0.bmp", 0444), 0);
    ASSERT_EQ(::chmod("high.dat", 0666), 0);
    ASSERT_EQ(::chmod(directory().c_str(), 0777), 0);
    {
        const FileAccessAsNobody as_player;
        if (can_open_for_writing("high0.bmp")) {
            GTEST_SKIP() << "write access cannot be taken away here";
        }
        save_a_new_best();
    }
    EXPECT_EQ(read_file("high.dat"), le32(1));
    EXPECT_EQ(read_file("high0.bmp"), old_picture);
    EXPECT_EQ(mode_of("high0.bmp"), 0444u);
}

// A directory that takes no new file: the writable picture is rewritten in
// place (it was longer than the new one: the rest is cut off), as is the score.
TEST_F(PictureReplacement, RewritesInPlaceWhereNoTemporaryFileCanBeMade) {
    write_file("high0.bmp", Bytes(100000, 0x42));
    ASSERT_EQ(::chmod("high0.bmp", 0666), 0);
    ASSERT_EQ(::chmod("high.dat", 0666), 0);
    ASSERT_EQ(::chmod(directory().c_str(), 0555), 0);
    {
        const FileAccessAsNobody as_player;
        if (can_create_file_in(directory())) {
            GTEST_SKIP() << "write access to the directory cannot be taken away here";
        }
        save_a_new_best();
    }
    EXPECT_EQ(read_file("high.dat"), le32(2));
    EXPECT_TRUE(is_new_picture(read_file("high0.bmp")));
    EXPECT_EQ(directory_contents(directory()).size(), 2u);
}

// A picture name that is a link: the target takes the new picture (made
// beside it, in its own directory) and the link stays a link.
TEST_F(PictureReplacement, ReplacesTheTargetOfALink) {
    fs::create_directory("pictures");
    write_file("pictures/escape.bmp", old_picture);
    ASSERT_EQ(::symlink("pictures/escape.bmp", "high0.bmp"), 0);

    save_a_new_best();

    EXPECT_TRUE(fs::is_symlink("high0.bmp"));
    EXPECT_EQ(fs::read_symlink("high0.bmp"), "pictures/escape.bmp");
    EXPECT_TRUE(is_new_picture(read_file("pictures/escape.bmp")));
    EXPECT_EQ(directory_contents("pictures").size(), 1u) << "a temporary file was left";
}

// A link that leads nowhere, or to something that is no regular file, gets
// no picture and stays as it was.
TEST_F(PictureReplacement, LeavesALinkToNothingOrToNoFileAsItIs) {
    ASSERT_EQ(::mkfifo("pipe", 0644), 0);
    for (const char* target : {"nowhere.bmp", "pipe", "."}) {
        SCOPED_TRACE(target);
        write_file("high.dat", le32(1));
        ::unlink("high0.bmp");
        ASSERT_EQ(::symlink(target, "high0.bmp"), 0);
        save_a_new_best();
        EXPECT_EQ(read_file("high.dat"), le32(2));
        EXPECT_EQ(fs::read_symlink("high0.bmp"), target);
        EXPECT_FALSE(fs::exists("nowhere.bmp"));
        EXPECT_TRUE(fs::is_fifo("pipe"));
    }
}

// The new picture keeps the mode of the one it replaces, whatever the umask
// would give a new file, the set-group-id bit of a shared folder's files too.
TEST_F(PictureReplacement, KeepsTheOldFilesMode) {
    for (const mode_t mode : {0600u, 0640u, 0664u, 02664u}) {
        SCOPED_TRACE(mode);
        write_file("high.dat", le32(1));
        write_file("high0.bmp", old_picture);
        ASSERT_EQ(::chmod("high0.bmp", mode), 0);
        save_a_new_best();
        EXPECT_TRUE(is_new_picture(read_file("high0.bmp")));
        EXPECT_EQ(mode_of("high0.bmp"), mode);
    }
}

// The temporary files of earlier saves of this mode that were killed before
// their rename (their process is gone) are removed; those of a running
// process, of another mode and other names are not.
TEST_F(PictureReplacement, RemovesTheLeftoversOfKilledSavesOfItsMode) {
    const pid_t running = ::fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        ::pause();
        ::_exit(0);
    }
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) {
        ::_exit(0);
    }
    ::waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone);
    const std::string alive = std::to_string(running);
    const std::string self = std::to_string(::getpid());
    const std::vector<std::string> removed = {".high0.bmp." + dead + ".0.tmp", ".high0.bmp." + dead + ".17.tmp",
                                              ".high0.bmp." + self + ".3.tmp"};
    const std::vector<std::string> kept = {".high0.bmp." + alive + ".1.tmp", ".high1.bmp." + dead + ".0.tmp",
                                           ".high0.bmp.x.0.tmp", ".high0.bmp." + dead + ".tmp",
                                           "high0.bmp." + dead + ".0.tmp"};
    for (const auto& names : {removed, kept}) {
        for (const std::string& name : names) {
            write_file(name, old_picture);
        }
    }

    save_a_new_best();
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);

    for (const std::string& name : removed) {
        EXPECT_FALSE(fs::exists(name)) << name;
    }
    for (const std::string& name : kept) {
        EXPECT_TRUE(fs::exists(name)) << name;
    }
    EXPECT_TRUE(is_new_picture(read_file("high0.bmp")));
}

}  // namespace
}  // namespace records_test
