// Games killed in the middle of saving a picture: each leaves at most its
// temporary file behind, and the next save of that picture clears them away.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "records/records_fixture.h"

namespace {

namespace fs = std::filesystem;

int temporary_files_of(const std::string& picture) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        count += name.rfind("." + picture + ".", 0) == 0 && name.size() > 4 &&
                         name.compare(name.size() - 4, 4, ".tmp") == 0
                     ? 1
                     : 0;
    }
    return count;
}

class KilledSaves : public records_test::RecordsTest {};

// Twenty savers killed at random moments while saving "high0.bmp" over and
// over. A saver clears what the killed ones before it left, so at most the
// last one's file is there; the next save clears that one too.
TEST_F(KilledSaves, LeaveNoTemporaryFilesForGood) {
    ImageBuffer picture = records.thumbnail[0];
    std::mt19937 random_delay(2024);
    int killed_while_saving = 0;
    for (int round = 0; round < 20; ++round) {
        const pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            for (;;) {
                platform::save_image_bmp("high0.bmp", picture);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500 + random_delay() % 3000));
        ::kill(saver, SIGKILL);
        ::waitpid(saver, nullptr, 0);
        killed_while_saving += temporary_files_of("high0.bmp") > 0 ? 1 : 0;
        ASSERT_LE(temporary_files_of("high0.bmp"), 1) << "round " << round;
    }
    EXPECT_GT(killed_while_saving, 0) << "no saver was killed between its temporary file and the rename";

    ASSERT_TRUE(platform::save_image_bmp("high0.bmp", picture));
    EXPECT_EQ(temporary_files_of("high0.bmp"), 0);
    EXPECT_EQ(records_test::read_file("high0.bmp").value_or(records_test::Bytes{}).size(), 57654u);
}

}  // namespace
