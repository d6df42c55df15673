// Twenty games in one folder save their new best scores at the same moment,
// and one of them is killed at a chosen file call of its save. Whatever the
// call, the next start of the game finds a score and a picture from the same
// game, and no score below that of a game that finished its save.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "platform/internal/file_faults.h"
#include "records/record_capture.h"
#include "records/record_file.h"
#include "records/records_fixture.h"

namespace {

using namespace records_test;
using platform::detail::FileCall;

constexpr int rounds = 60;
constexpr int games = 20;
constexpr std::uint8_t mode = mode_maxrun;
constexpr std::size_t picture_size = 54 + 160 * 120 * 3;

// Game g paints its whole results screen in red g + 1 (of 31), no green,
// full blue. Every thumbnail pixel but the top row's is the average of four
// such pixels, the same colour; the picture's file keeps it as 24 bits, each
// 5-bit channel v widened to v * 8 + v / 4.
std::uint32_t screen_colour_of(int game) { return colour_of(static_cast<std::uint32_t>(game + 1), 0, 31); }
std::uint8_t file_red_of(int game) { return static_cast<std::uint8_t>((game + 1) * 8 + (game + 1) / 4); }

int calls_left_before_kill = -1;
int kill_at_call(FileCall, const char*) {
    if (calls_left_before_kill-- == 0) {
        ::kill(::getpid(), SIGKILL);
    }
    return 0;
}

int calls_counted = 0;
int count_call(FileCall, const char*) {
    ++calls_counted;
    return 0;
}

class KillRace : public RecordsTest {
protected:
    // A game: its start (the records loaded), its best score, its results
    // screen, its save; the one to be killed dies at the given call of it.
    void play_one(int game, std::int32_t score, int kill_at, int start_signal) {
        char go = 0;
        if (::read(start_signal, &go, 1) < 0) {
            ::_exit(3);
        }
        load_records(records);
        records.best[mode] = score;
        fill_screen(screen_colour_of(game));
        if (kill_at >= 0) {
            calls_left_before_kill = kill_at;
            platform::detail::set_file_call_hook(kill_at_call);
        }
        save_record(mode, records, game_screen);
        ::_exit(0);
    }

    // The file calls of a save that writes a new best score.
    int calls_of_a_save() {
        write_file("high.dat", le32(0));
        load_records(records);
        records.best[mode] = 1;
        calls_counted = 0;
        platform::detail::set_file_call_hook(count_call);
        save_record(mode, records, game_screen);
        platform::detail::set_file_call_hook(nullptr);
        return calls_counted;
    }

    static std::int32_t stored_score() {
        const Bytes file = read_file("high.dat").value_or(Bytes{});
        Bytes bytes(4, 0);
        for (std::size_t i = 0; i < 4 && 896 + i < file.size(); ++i) {
            bytes[i] = file[896 + i];
        }
        return platform::int32_from_little_endian({bytes[0], bytes[1], bytes[2], bytes[3]});
    }
};

TEST_F(KillRace, EveryRoundEndsWithTheScoreAndPictureOfOneGame) {
    const int save_calls = calls_of_a_save();
    ASSERT_GE(save_calls, 6);
    std::mt19937 random(20261225);
    int killed = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const auto& entry : fs::directory_iterator(".")) {
            fs::remove(entry.path());
        }
        write_file("high.dat", Bytes(900, 0));
        std::vector<std::int32_t> score_of(games);
        std::iota(score_of.begin(), score_of.end(), 1);
        std::shuffle(score_of.begin(), score_of.end(), random);
        // Half the rounds kill the game of the highest score, whose save
        // always goes the whole way; the others a game of any score.
        const int victim = round % 2 == 0 ? static_cast<int>(std::max_element(score_of.begin(), score_of.end()) -
                                                             score_of.begin())
                                          : static_cast<int>(random() % games);
        const int kill_at = static_cast<int>(random() % static_cast<unsigned>(save_calls));

        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        std::vector<pid_t> players(games);
        for (int game = 0; game < games; ++game) {
            players[game] = ::fork();
            ASSERT_GE(players[game], 0);
            if (players[game] == 0) {
                ::close(start[1]);
                play_one(game, score_of[game], game == victim ? kill_at : -1, start[0]);
            }
        }
        ::close(start[0]);
        ::close(start[1]);  // every game starts at once

        std::int32_t best_finished = 0;
        for (int game = 0; game < games; ++game) {
            int status = 0;
            ASSERT_EQ(::waitpid(players[game], &status, 0), players[game]);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                best_finished = std::max(best_finished, score_of[game]);
            } else {
                ASSERT_TRUE(game == victim && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
                ++killed;
            }
        }

        load_records(records);  // the next start of the game
        const std::int32_t score = stored_score();
        EXPECT_GE(score, best_finished);
        EXPECT_EQ(records.best[mode], score);
        const auto owner = std::find(score_of.begin(), score_of.end(), score);
        ASSERT_NE(owner, score_of.end()) << "a score of no game: " << score;
        const int game = static_cast<int>(owner - score_of.begin());
        const Bytes picture = read_file("high2.bmp").value_or(Bytes{});
        ASSERT_EQ(picture.size(), picture_size);
        for (const std::size_t pixel : {std::size_t{0}, std::size_t{160 * 60 + 80}, std::size_t{160 * 119 - 1}}) {
            EXPECT_EQ(picture[54 + pixel * 3 + 2], file_red_of(game)) << "the picture of another game";
        }
        EXPECT_EQ(directory_contents(".").size(), 2u) << "something was left behind";
    }
    EXPECT_GE(killed, rounds / 2) << "too few games were killed to tell";
}

}  // namespace
