// Saving a new best score among other games and failing files: the stored
// score is read again under a lock before anything is written, a score that
// is higher or could not be read is never written over, and the score is on
// the disk before its picture is written. Faults come from the platform's
// file hook, which fails the calls a case names and logs every call.
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/internal/file_faults.h"
#include "records/record_capture.h"
#include "records/record_file.h"
#include "records/recorded_scores.h"
#include "records_fixture.h"

namespace records_test {
namespace {

using platform::detail::FileCall;

struct LoggedCall {
    FileCall call;
    std::string name;
    bool operator==(const LoggedCall&) const = default;
};

// The hook's state: which call to fail (by its place in the log, or every
// call of one kind on one name) and the log itself.
struct Faults {
    std::vector<LoggedCall> log;
    int fail_at = -1;  // index in the log
    std::optional<LoggedCall> fail_every;
    int error = EIO;
    // Another game makes "high.dat" (holding this score) just before this
    // game's creation of it.
    std::optional<std::int32_t> made_before_create;
    // Another game saves this score into "high.dat" right after this
    // program has made the file, before its next file call.
    std::optional<std::int32_t> saved_after_create;
    bool created = false;
};
Faults faults;

Bytes survival_file_of(std::int32_t score) { return bytes_with(388, 384, le32(score)); }

int fault_hook(FileCall call, const char* name) {
    const int index = static_cast<int>(faults.log.size());
    faults.log.push_back({call, name});
    if (faults.created && faults.saved_after_create) {
        write_file("high.dat", survival_file_of(*faults.saved_after_create));
        faults.saved_after_create.reset();
    }
    faults.created = faults.created || call == FileCall::create;
    if (call == FileCall::create && faults.made_before_create) {
        write_file(name, survival_file_of(*faults.made_before_create));
        faults.made_before_create.reset();
    }
    const bool named = faults.fail_every && faults.fail_every->call == call &&
                       fs::path(name).filename() == faults.fail_every->name;
    return index == faults.fail_at || named ? faults.error : 0;
}

class SaveAmongOthers : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        faults = Faults{};
        platform::detail::set_file_call_hook(fault_hook);
    }
    void TearDown() override {
        platform::detail::set_file_call_hook(nullptr);
        RecordsTest::TearDown();
    }

    static Bytes survival_file(std::int32_t score) { return bytes_with(388, 384, le32(score)); }

    // A different picture than the black one the thumbnail starts as.
    static void paint_results_screen() { fill_screen(0xFFFFFFFFu); }
};

std::size_t first_index(const std::vector<LoggedCall>& log, const LoggedCall& call) {
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].call == call.call && fs::path(log[i].name).filename() == call.name) {
            return i;
        }
    }
    return log.size();
}

// A lower or equal score never replaces the stored one, whether the game
// learnt of it at start-up or not; nor does any score replace a stored one
// that could not be read. Neither file is written then. The last case shows
// that the setting up lets a higher score through.
TEST_F(SaveAmongOthers, NeverWritesOverAHigherEqualOrUnreadableStoredScore) {
    struct Case {
        const char* what;
        std::optional<LoggedCall> fault_at_start_up;
        int start_up_error;
        std::optional<LoggedCall> fault_at_save;
        std::int32_t stored_after_start_up;  // another game's save in between
        std::int32_t new_score;
        bool written;
    };
    const Case cases[] = {
        {"the read at start-up failed (EIO)", LoggedCall{FileCall::read, "high.dat"}, EIO, std::nullopt, 50,
         3, false},
        {"the opens at start-up failed (EMFILE)", LoggedCall{FileCall::open, "high.dat"}, EMFILE,
         std::nullopt, 50, 3, false},
        {"another game saved 50 after start-up", std::nullopt, 0, std::nullopt, 50, 3, false},
        {"another game saved the same score first", std::nullopt, 0, std::nullopt, 3, 3, false},
        {"the read before the save fails", std::nullopt, 0, LoggedCall{FileCall::read, "high.dat"}, 2, 3,
         false},
        {"the opens before the save fail", std::nullopt, 0, LoggedCall{FileCall::open, "high.dat"}, 2, 3,
         false},
        {"another game saved 2: 3 is above it", std::nullopt, 0, std::nullopt, 2, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("high.dat", survival_file(50));
        ::unlink("high1.bmp");
        faults.fail_every = c.fault_at_start_up;
        faults.error = c.start_up_error;
        records.best[mode_survival] = 0;
        load_records(records);
        EXPECT_EQ(records.best[mode_survival], c.fault_at_start_up ? 0 : 50);
        faults.fail_every = c.fault_at_save;
        faults.error = EIO;
        write_file("high.dat", survival_file(c.stored_after_start_up));
        records.best[mode_survival] = c.new_score;
        paint_results_screen();

        save_record(mode_survival, records, game_screen);

        EXPECT_EQ(read_file("high.dat"), survival_file(c.written ? c.new_score : c.stored_after_start_up));
        EXPECT_EQ(fs::exists("high1.bmp"), c.written);
        EXPECT_EQ(at(pixels_of(records.thumbnail[mode_survival]), 80, 60), 0xFFFF)
            << "the thumbnail in memory shows the new picture all the same";
    }
}

// Another game holds the lock on "high.dat" (as its save would) while it
// stores 9; this game's save of 5 waits for it, reads 9 and writes nothing.
// Were the save not to wait, it would have stored 5 and its picture before
// the other game's 9 landed.
TEST_F(SaveAmongOthers, WaitsForAnotherGamesSaveAndReadsItsScore) {
    write_file("high.dat", survival_file(0));
    load_records(records);
    const int other_game = ::open("high.dat", O_RDWR | O_CLOEXEC);
    ASSERT_GE(other_game, 0);
    ASSERT_EQ(::flock(other_game, LOCK_EX), 0);

    records.best[mode_survival] = 5;
    std::thread this_game([this] { save_record(mode_survival, records, game_screen); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Bytes nine = le32(9);
    EXPECT_EQ(::pwrite(other_game, nine.data(), nine.size(), 384), 4);
    ::close(other_game);  // the lock goes with it
    this_game.join();

    EXPECT_EQ(read_file("high.dat"), survival_file(9));
    EXPECT_FALSE(fs::exists("high1.bmp"));
}

// A replay's best line "best 0 2 0" makes "high.dat", where there was none,
// to hold the recorded game's scores; another game saves its 5 into the new
// file before the replay writes them. The 5 stays (with its picture beside
// it, which the replay never writes), and the replay learns that the file
// holds other scores than the recorded game's.
TEST_F(SaveAmongOthers, ARecordingsBestScoresNeverOverwriteASaveMadeMeanwhile) {
    faults.saved_after_create = 5;
    EXPECT_EQ(records::put_recorded_best_scores({0, 2, 0}), records::PutScores::kept_other);
    EXPECT_FALSE(faults.saved_after_create.has_value()) << "the other game's save did not come";
    EXPECT_EQ(read_file("high.dat"), survival_file(5));
}

// "high.dat" was deleted while two games ran: the other game makes it anew
// between this game's open, which found nothing, and its creation, which
// then finds the name taken. This game opens the file again and saves its 5
// over the other's 3, with its picture.
TEST_F(SaveAmongOthers, OpensAgainARecordFileAnotherGameMadeMeanwhile) {
    records.best[mode_survival] = 5;
    paint_results_screen();
    faults.made_before_create = 3;

    save_record(mode_survival, records, game_screen);

    EXPECT_FALSE(faults.made_before_create.has_value()) << "the creation was not reached";
    EXPECT_EQ(read_file("high.dat"), survival_file(5));
    EXPECT_EQ(read_file("high1.bmp").value_or(Bytes{}).size(), 57654u);
}

// The picture is on the disk under its temporary name before the score is
// written, and takes its place only once the score is on the disk: a fault
// or a kill before the score leaves the old pair, one after it a staged
// picture that carries the stored score. A score that cannot be put on the
// disk takes no picture.
TEST_F(SaveAmongOthers, StagesThePictureBeforeTheScoreAndPutsItInPlaceAfter) {
    write_file("high.dat", survival_file(1));
    load_records(records);
    faults.log.clear();
    records.best[mode_survival] = 2;
    save_record(mode_survival, records, game_screen);

    const std::size_t staged = first_index(faults.log, {FileCall::temporary_write, "high1.bmp"});
    const std::size_t write = first_index(faults.log, {FileCall::write, "high.dat"});
    const std::size_t sync = first_index(faults.log, {FileCall::sync, "high.dat"});
    const std::size_t rename = first_index(faults.log, {FileCall::rename, "high1.bmp"});
    ASSERT_LT(rename, faults.log.size()) << "the picture was not put in place";
    EXPECT_LT(staged, write);
    EXPECT_LT(write, sync);
    EXPECT_LT(sync, rename);
    EXPECT_LT(first_index(faults.log, {FileCall::lock, "high.dat"}), first_index(faults.log, {FileCall::read, "high.dat"}))
        << "the score is read again under the lock";

    ::unlink("high1.bmp");
    faults.fail_every = LoggedCall{FileCall::sync, "high.dat"};
    records.best[mode_survival] = 3;
    save_record(mode_survival, records, game_screen);
    EXPECT_FALSE(fs::exists("high1.bmp"));
}

// No temporary file beside the picture: a directory that may not be written
// sends the picture back to a rewrite in place, while no room on the disk or
// no descriptor left keeps the old pair whole, the score too.
TEST_F(SaveAmongOthers, RewritesInPlaceOnlyForADirectoryThatMayNotBeWritten) {
    const Bytes old_picture(57654, 0x42);
    for (const auto& [error, rewritten] : {std::pair{EACCES, true}, std::pair{ENOSPC, false},
                                           std::pair{EMFILE, false}}) {
        SCOPED_TRACE(std::strerror(error));
        write_file("high.dat", survival_file(1));
        write_file("high1.bmp", old_picture);
        faults.fail_every = LoggedCall{FileCall::temporary, "high1.bmp"};
        faults.error = error;
        records.best[mode_survival] = 2;
        paint_results_screen();

        save_record(mode_survival, records, game_screen);

        EXPECT_EQ(read_file("high.dat"), survival_file(rewritten ? 2 : 1));
        const auto picture = read_file("high1.bmp");
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->size(), 57654u);
        EXPECT_EQ(*picture != old_picture, rewritten);
    }
}

// A fault at each file call of a save in turn (the score's sync failing
// with EIO, the picture's rename refused, ...): "high.dat" and the picture
// are the old pair or the new pair, never one of each, and no temporary file
// is left.
TEST_F(SaveAmongOthers, AFaultAtAnyStepLosesNothingAndLeavesNothing) {
    const Bytes old_picture(57654, 0x42);
    const auto start = [&] {
        write_file("high.dat", survival_file(1));
        write_file("high1.bmp", old_picture);
        records.best[mode_survival] = 0;
        load_records(records);
        faults.log.clear();
        records.best[mode_survival] = 2;
        paint_results_screen();
    };
    start();
    save_record(mode_survival, records, game_screen);
    const auto new_picture = read_file("high1.bmp");
    const std::size_t calls = faults.log.size();
    ASSERT_GE(calls, 6u);

    for (std::size_t failing = 0; failing < calls; ++failing) {
        SCOPED_TRACE("failing call " + std::to_string(failing));
        start();
        faults.fail_at = static_cast<int>(failing);
        save_record(mode_survival, records, game_screen);
        faults.fail_at = -1;

        const auto score = read_file("high.dat");
        const auto picture = read_file("high1.bmp");
        const bool old_pair = score == survival_file(1) && picture == old_picture;
        const bool new_pair = score == survival_file(2) && picture == new_picture;
        EXPECT_TRUE(old_pair || new_pair) << "the failing call: " << static_cast<int>(faults.log[failing].call)
                                          << " on " << faults.log[failing].name;
        EXPECT_EQ(directory_contents(directory()).size(), 2u) << "something was left behind";
    }
}

}  // namespace
}  // namespace records_test
