// Recording at the seam, on the headless back end: the back end's readings
// stand for a player's, and what is recorded must replay to the same frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/internal/headless.h"
#include "platform/internal/packed.h"
#include "platform/internal/script.h"
#include "platform/platform.h"
#include "play/run_loop.h"
#include "records/recorded_scores.h"
#include "shell/game.h"

namespace {

namespace fs = std::filesystem;
using platform::script::Event;
using platform::script::EventKind;

constexpr platform::script::ScreenSize game_screen{game_screen_width, game_screen_height};

std::vector<std::string>* frames = nullptr;

// The frame as the replay trace holds it, time included.
void note_frame(const FrameView& view) {
    std::ostringstream line;
    line << view.frame << ' ' << platform::headless::now_ns() << ' ' << int(view.settings.mode) << ' '
         << view.player.x << ' ' << view.player.y << ' ' << view.player.mouse_x << ' ' << view.player.mouse_y
         << ' ' << view.player.buttons << ' ' << view.run.chaser_count << ' ' << int(view.run.ring_state)
         << ' ' << view.player.carried << ' ' << view.player.banked << ' ' << int(view.run.end_code) << ' '
         << view.chasers[1].x << ' ' << view.chasers[1].y;
    frames->push_back(line.str());
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Recording : public testing::Test {
protected:
    void SetUp() override {
        directory_ = fs::temp_directory_path() /
                     ("loopchase-recording-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                      "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(directory_);
        fs::create_directories(directory_);
        before_ = fs::current_path();
        set_frame_observer(note_frame);
    }
    void TearDown() override {
        set_frame_observer(nullptr);
        fs::current_path(before_);
        fs::remove_all(directory_);
    }

    // Plays the script in the game directory as the replay program does,
    // the script's best scores put there first; returns its frames, and the
    // recording when one is asked for.
    std::vector<std::string> play(const std::string& script, const char* game_dir, double seed,
                                  const fs::path* recording = nullptr) {
        std::vector<Event> events;
        platform::script::ScriptHeading heading;
        platform::script::ScriptError error;
        EXPECT_TRUE(platform::script::parse_script(script, game_screen, events, heading, error)) << error.line << ": " << error.reason;
        fs::create_directories(directory_ / game_dir);
        fs::current_path(directory_ / game_dir);
        if (heading.best.has_value()) {
            const records::BestScores& best = *heading.best;
            const std::string note =
                records::note_on_recorded_scores(records::put_recorded_best_scores(best), best);
            if (!note.empty()) {
                std::fprintf(stderr, "recording_tests: %s\n", note.c_str());
            }
        }
        std::vector<std::string> played;
        frames = &played;
        platform::headless::reset(heading.seed.value_or(seed));
        platform::headless::load_events(std::move(events));
        if (recording != nullptr) {
            EXPECT_TRUE(platform::start_recording(recording->c_str(), records::read_best_scores()));
        }
        EXPECT_EQ(run_game(), 0);
        platform::end_program();
        fs::current_path(before_);
        frames = nullptr;
        return played;
    }

    fs::path directory_;
    fs::path before_;
};

std::string example(const char* name) {
    return read_file(fs::path(LOOPCHASE_SOURCE_DIR) / "tests/replay/scripts" / name);
}

// The examples cover the title, the three modes, escapes with records saved,
// captures and the way back to the title; the last one is a player's odd
// input: a key stroke during the credits without the game reading the key,
// the pointer away and back, the close box, Esc held through a title visit.
struct RoundTrip {
    const char* what;
    std::string script;
};

std::vector<RoundTrip> round_trips() {
    return {
        {"road", example("road.script")},
        {"escape_capture", example("escape_capture.script")},
        {"maxrun", example("maxrun.script")},
        {"back_to_title", example("back_to_title.script")},
        {"odd input", "seed 7\n0 mouse 600 100 0\n750 mouse 300 300 2\n770 mouse 300 300 0\n"
                      "1500 press space\n1530 release space\n1600 mouse 400 240 0\n"
                      "2000 away\n2300 mouse 100 100 0\n2400.5 close\n2600 press z\n2601 release z\n"
                      "3000 mouse 320 240 0\n20000 press esc\n"},
    };
}

std::span<const std::uint8_t> bytes_of(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// A recording's text: a packed one unpacked.
std::string recording_text(const fs::path& path) {
    const std::string bytes = read_file(path);
    if (!platform::packed::looks_packed(bytes_of(bytes))) {
        return bytes;
    }
    std::string text;
    std::string reason;
    EXPECT_TRUE(platform::packed::unpack(bytes_of(bytes), game_screen, text, reason)) << reason;
    return text;
}

TEST_F(Recording, PlaysBackToTheSameFrames) {
    for (const RoundTrip& trip : round_trips()) {
      for (const char* name : {"game.lcr", "game.script"}) {
        SCOPED_TRACE(std::string(trip.what) + " into " + name);
        const std::vector<std::string> bare = play(trip.script, "bare", 0.0);
        const fs::path recording = directory_ / name;
        const std::vector<std::string> recorded = play(trip.script, "recorded", 0.0, &recording);
        ASSERT_FALSE(bare.empty());
        EXPECT_EQ(recorded, bare) << "recording changed what the game received";
        const std::string text = recording_text(recording);
        EXPECT_EQ(platform::packed::looks_packed(bytes_of(read_file(recording))),
                  std::string_view(name).ends_with(".lcr"));
        // The game's end, with the frames of play, closes the recording.
        const std::size_t end = text.rfind(" end ");
        ASSERT_NE(end, std::string::npos) << text.substr(text.size() > 200 ? text.size() - 200 : 0);
        EXPECT_EQ(std::stoll(text.substr(end + 5)), static_cast<long long>(bare.size()));
        const std::vector<std::string> replayed = play(text, "replayed", 12345.0);
        EXPECT_EQ(replayed, bare) << "the recording:\n" << text.substr(0, 2000);
        EXPECT_EQ(read_file(directory_ / "replayed" / "high.dat"), read_file(directory_ / "bare" / "high.dat"));
        for (const char* picture : {"high0.bmp", "high1.bmp", "high2.bmp"}) {
            EXPECT_EQ(fs::exists(directory_ / "replayed" / picture), fs::exists(directory_ / "bare" / picture));
            EXPECT_EQ(read_file(directory_ / "replayed" / picture), read_file(directory_ / "bare" / picture));
        }
        fs::remove_all(directory_ / "bare");
        fs::remove_all(directory_ / "recorded");
        fs::remove_all(directory_ / "replayed");
      }
    }
}

// The seed line comes first and gives the clock's value as the game read it.
TEST_F(Recording, BeginsWithTheClockTheGameSeededWith) {
    const fs::path recording = directory_ / "game.script";
    play("0 mouse 600 100 0\n750 press esc\n", "game", 1766390598.1234567, &recording);
    const std::string text = read_file(recording);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "seed 1766390598.1234567\n");
}

// "high.dat" as the game writes it: each score that is not 0 alone at its
// offset (0, 384, 896), little-endian, the gaps zero.
std::string record_file(std::int32_t escape, std::int32_t survival, std::int32_t maxrun) {
    std::string bytes;
    const auto put = [&](std::size_t offset, std::int32_t score) {
        if (score == 0) {
            return;
        }
        bytes.resize(std::max(bytes.size(), offset + 4), '\0');
        for (std::size_t i = 0; i < 4; ++i) {
            bytes[offset + i] = static_cast<char>(static_cast<std::uint32_t>(score) >> (8 * i) & 0xFFu);
        }
    };
    put(0, escape);
    put(384, survival);
    put(896, maxrun);
    return bytes;
}

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// back_to_title.script escapes in SURVIVAL with 2 rings banked: above a best
// score of 0 it is saved, with its "saving.." pause and a thumbnail, but not
// above a stored best of 2.
TEST_F(Recording, CarriesTheBestScoresTheGameFound) {
    const std::string stored = record_file(0, 2, 0);
    write_file(directory_ / "recorded" / "high.dat", stored);
    const fs::path recording = directory_ / "game.script";
    const std::vector<std::string> recorded = play(example("back_to_title.script"), "recorded", 0.0, &recording);
    const std::string text = read_file(recording);
    ASSERT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1), "seed 1\nbest 0 2 0\n");
    EXPECT_EQ(read_file(directory_ / "recorded" / "high.dat"), stored) << "2 rings are no new best score";
    EXPECT_FALSE(fs::exists(directory_ / "recorded" / "high1.bmp"));

    const std::vector<std::string> replayed = play(text, "replayed", 0.0);
    EXPECT_EQ(replayed, recorded);
    EXPECT_EQ(read_file(directory_ / "replayed" / "high.dat"), stored);
    EXPECT_FALSE(fs::exists(directory_ / "replayed" / "high1.bmp"));

    std::string without_best = text;
    without_best.erase(without_best.find("best 0 2 0\n"), 11);
    const std::vector<std::string> found_none = play(without_best, "found none", 0.0);
    ASSERT_FALSE(found_none.empty());
    EXPECT_NE(found_none, recorded) << "without its best line the replay saves 2 rings, pausing";
    EXPECT_EQ(read_file(directory_ / "found none" / "high.dat"), stored);
    EXPECT_TRUE(fs::exists(directory_ / "found none" / "high1.bmp"));
}

// A record file in the replay's directory is never written over; one with
// other scores than the recorded game's is named in one line.
TEST_F(Recording, KeepsARecordFileThatIsThere) {
    struct Kept {
        const char* what;
        std::string bytes;
        bool other_scores;
    };
    std::string longer = record_file(0, 2, 0);
    longer.resize(900, '\0');
    const Kept cases[] = {
        {"higher", record_file(0, 9, 0), true},
        {"other modes", record_file(4, 2, 0) + "player's bytes", true},
        {"the same scores, longer", longer, false},
        {"empty", "", true},
    };
    const std::string script = "seed 1\nbest 0 2 0\n0 mouse 600 100 0\n750 press esc\n";
    for (const Kept& kept : cases) {
        SCOPED_TRACE(kept.what);
        const fs::path stored = directory_ / kept.what / "high.dat";
        write_file(stored, kept.bytes);
        testing::internal::CaptureStderr();
        play(script, kept.what, 0.0);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(read_file(stored), kept.bytes);
        if (kept.other_scores) {
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_NE(said.find("high.dat"), std::string::npos) << said;
            EXPECT_NE(said.find("(0 2 0)"), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "");
        }
    }
}

// Watching: the record file is put into the temporary directory before the
// game starts (looked at in a child process, for watching ends only with
// the program).
TEST_F(Recording, WatchingPutsTheBestScoresIntoItsDirectory) {
    const fs::path script = directory_ / "watched.rec";
    write_file(script, "seed 1\nbest 5 0 -3\n0 mouse 600 100 0\n");
    const fs::path seen = directory_ / "seen.dat";
    EXPECT_EXIT(
        {
            platform::headless::reset(0.0);
            const bool started = platform::start_watching(script.c_str(), game_screen_width, game_screen_height) ==
                                     platform::WatchStart::watching &&
                                 platform::enter_temporary_directory() &&
                                 platform::watched_best_scores().has_value() &&
                                 records::put_recorded_best_scores(*platform::watched_best_scores()) ==
                                     records::PutScores::written;
            std::error_code fault;
            const bool copied = started && fs::current_path() != directory_ &&
                                fs::copy_file("high.dat", seen, fault);
            std::exit(copied ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(seen), record_file(5, 0, -3));
}

// The events a player's input makes, at the virtual moments the game read
// it, hand-worked from the title screen's pace: 200 ms, set_mouse to the
// centre, 500 ms, then passes that read the mouse (0.01 ms), wait 20 ms and
// look at Esc: readings at 700.01, 720.02, 740.03 ms, Esc looked at 20 ms
// after each.
TEST_F(Recording, WritesWhatTheGameReadWhenItReadIt) {
    const fs::path recording = directory_ / "game.script";
    // Moved at 710 ms, the pointer is read at 720.02 ms; Esc pressed at
    // 745 ms is seen after the wait ending at 760.03 ms; the title screen
    // lets a run start, whose first frame reads the pointer (0.01 ms),
    // waits 4 ms and sees Esc: the game ends at 764.04 ms after one frame
    // of play.
    play("seed 3\n710 mouse 600 100 0\n745 press esc\n", "game", 0.0, &recording);
    const std::string text = read_file(recording);
    const std::string events = "seed 3\n720.02 mouse 600 100 0\n760.03 press esc\n764.04 end 1 ";
    EXPECT_EQ(text.substr(0, events.size()), events);
    EXPECT_EQ(text.size(), events.size() + 17) << "16 hexadecimal digits and the new line";
}

Event key_event(EventKind kind, int scan_code) {
    Event event;
    event.kind = kind;
    event.scan_code = scan_code;
    event.registers_stroke = kind == EventKind::press;
    return event;
}

// A replay gives every reading between two advances of its clock the same
// input: a change the game would see within one such moment waits for the
// next, and the game receives what the replay will give.
TEST_F(Recording, HoldsAChangeWithinOneMomentToTheNext) {
    const fs::path recording = directory_ / "game.script";
    platform::headless::reset(0.0);
    ASSERT_TRUE(platform::start_recording(recording.c_str(), {}));
    platform::seed_random(platform::clock_seconds());
    EXPECT_EQ(platform::is_key_down(platform::scan::esc), 0);
    platform::headless::apply(key_event(EventKind::press, platform::scan::esc));
    EXPECT_EQ(platform::is_key_down(platform::scan::esc), 0) << "Esc read up at this moment already";
    platform::wait_uninterruptible(4);
    EXPECT_EQ(platform::is_key_down(platform::scan::esc), -1);
    // Esc's press registered a stroke: the interruptible wait takes it at once.
    platform::wait_interruptible(200);
    EXPECT_EQ(platform::headless::now_ns(), 4'000'000);
    // A stroke coming after the register was looked at in this moment: the
    // next wait's first look (the same moment) misses it, the one after its
    // first 50 ms step takes it.
    platform::headless::apply(key_event(EventKind::press, 30));
    platform::wait_interruptible(200);
    EXPECT_EQ(platform::headless::now_ns(), 54'000'000);
    platform::end_program();
    EXPECT_EQ(read_file(recording), "seed 0\n4 press esc\n54 close\n");
}

TEST_F(Recording, AnUnwritableRecordingLeavesTheGameAsItWas) {
    testing::internal::CaptureStderr();
    const fs::path nowhere = directory_ / "no" / "such" / "dir" / "game.rec";
    const std::vector<std::string> without = play("seed 3\n0 mouse 600 100 0\n750 mouse 300 300 1\n"
                                                  "770 mouse 300 300 0\n3000 press esc\n",
                                                  "bare", 0.0);
    std::vector<Event> events;
    platform::script::ScriptError error;
    ASSERT_TRUE(platform::script::parse_script("0 mouse 600 100 0\n750 mouse 300 300 1\n770 mouse 300 300 0\n3000 press esc\n",
                                     game_screen, events, error));
    fs::create_directories(directory_ / "game");
    fs::current_path(directory_ / "game");
    std::vector<std::string> played;
    frames = &played;
    platform::headless::reset(3.0);
    platform::headless::load_events(std::move(events));
    EXPECT_FALSE(platform::start_recording(nowhere.c_str(), {}));
    EXPECT_EQ(run_game(), 0);
    platform::end_program();
    frames = nullptr;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(played, without);
    EXPECT_FALSE(fs::exists(nowhere));
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("game.rec"), std::string::npos) << said;
}

}  // namespace
