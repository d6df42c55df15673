// What the board decides about a recording: before a replay (its limits)
// and after it (the replay's exit and summary), and the rate of
// submissions per address.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "rate_limit.h"
#include "recording_check.h"
#include "verifier.h"

namespace {

// 1,200,000 ms, the same as the default max_play_ms of VerifyLimits.
constexpr std::int64_t twenty_minutes = 20 * 60'000;

// A packed recording's first bytes: magic, format 1, no flags, frames.
std::string packed(std::uint32_t frames) {
    // The length is given because the last byte is a zero, at which a plain C string would end.
    std::string bytes("\x89LCR\x01\x00", 6);
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: 300,000 is 0x000493E0 and goes in as E0 93 04 00.
        bytes += static_cast<char>(frames >> (8 * i) & 0xFF);
    }
    return bytes + "blocks";
}

TEST(BoardRecordings, TextScriptsWithinTheLimitsAreTaken) {
    struct Case {
        const char* what;
        std::string text;
        bool acceptable;
        const char* reason_start;
        std::int64_t play_ms;
    };
    // Play time is the last input's time rounded up to whole milliseconds: 4936.9 gives 4937 and
    // 12.5 gives 13. The limit itself is still accepted, and half a millisecond more is not. For
    // packed recordings 300,000 frames of 4 ms are exactly 1,200,000 ms, so one more frame is
    // refused.
    const Case cases[] = {
        {"a game", "seed 1\nbest 1 2 3\n0 mouse 1 1 0\n4936.900 press esc\n", true, "", 4937},
        {"comments and blanks", "# 99999999 mouse\n\n  \n12.5 away\n", true, "", 13},
        {"the last input at the limit", "1200000 press esc\n", true, "", twenty_minutes},
        {"just past the limit", "1200000.5 press esc\n", false, "too long: 20.0 minutes of play", 0},
        {"an input far out", "0 away\n99999999999 away\n", false, "too long: ", 0},
        {"a shot", "0 away\n10 shot ../../etc/x.bmp\n", false, "malformed: line 2 takes a picture", 0},
        {"a shot behind tabs", "0 away\n\t10\tshot\tx.bmp\n", false, "malformed: line 2 ", 0},
        // Lines the replay refuses are its to name.
        {"no number", "soon mouse 1 1 0\n", true, "", 0},
        // Packed: the frames of play at offset 6, 4 ms each.
        {"packed", packed(300'000), true, "", 1'200'000},
        {"packed, a frame too many", packed(300'001), false, "too long: 20.0 minutes", 0},
        {"packed, cut short", packed(0xFFFFFFFFu), true, "", 0},
        {"packed, its header cut", std::string("\x89LCR\x01\x00\x10", 7), false, "malformed: ", 0},
    };
    for (const Case& c : cases) {
        const board::RecordingFacts facts = board::examine_recording(c.text, twenty_minutes);
        EXPECT_EQ(facts.acceptable, c.acceptable) << c.what << ": " << facts.reason;
        // rfind from position 0 finds only a prefix, so a row may give just the start of the
        // reason; an empty one matches whatever reason there is.
        EXPECT_EQ(facts.reason.rfind(c.reason_start, 0), 0u) << c.what << ": " << facts.reason;
        // The play time of a refused recording is left unchecked; the 0 in those rows only fills
        // the field.
        if (c.acceptable) {
            EXPECT_EQ(facts.play_ms, c.play_ms) << c.what;
        }
    }
}

TEST(BoardVerdicts, AnEndedGameIsAcceptedWithTheScoresOfItsSummary) {
    const board::VerifyResult result =
        board::judge_replay(0, "", "time_ms 4939\nframes 987\nsurvival 3\nmaxrun 0\n");
    ASSERT_TRUE(result.decided);
    EXPECT_TRUE(result.verdict.accepted);
    EXPECT_EQ(result.verdict.length_ms, 4939);
    // The summary has no line for this score, so it stays empty, while the maxrun of 0 below is a
    // real score and must be present.
    EXPECT_FALSE(result.verdict.scores[0].has_value());
    EXPECT_EQ(result.verdict.scores[1], 3);
    EXPECT_EQ(result.verdict.scores[2], 0);
}

TEST(BoardVerdicts, EveryOtherEndIsRejectedWithItsReason) {
    struct Case {
        int status;  // or -signal
        const char* reason;
    };
    // Each row gets the same message, which shows where it is kept: statuses 2, 3, 6, 7 and 8 put
    // their own word before it, unknown statuses add their number, and running out of memory or
    // ending by a signal drops it. SIGXCPU and SIGKILL both count as out of time; other signals
    // are reported by number.
    const Case cases[] = {
        {2, "malformed: line 3: no such event"},
        {3, "never ends: line 3: no such event"},
        {5, "runaway: the replay ran out of memory"},
        {6, "differs: line 3: no such event"},
        {7, "other rules: line 3: no such event"},
        {8, "cut: line 3: no such event"},
        {-SIGXCPU, "runaway: the replay ran out of time"},
        {-SIGKILL, "runaway: the replay ran out of time"},
        {-SIGSEGV, "the replay failed (signal 11)"},
        {-SIGABRT, "the replay failed (signal 6)"},
        {1, "the replay failed (status 1): line 3: no such event"},
        {9, "the replay failed (status 9): line 3: no such event"},
    };
    for (const Case& c : cases) {
        const board::VerifyResult result = board::judge_replay(c.status, "line 3: no such event", "");
        // A rejection is still decided: it is a final verdict to store, unlike a replay that could
        // not be run.
        EXPECT_TRUE(result.decided) << c.status;
        EXPECT_FALSE(result.verdict.accepted) << c.status;
        EXPECT_EQ(result.verdict.reason, c.reason);
        // These are optionals, so the test is for presence: even a stored score of 0 would fail
        // here.
        EXPECT_FALSE(result.verdict.scores[0] || result.verdict.scores[1] || result.verdict.scores[2]);
    }
}

// Exit status 0 alone does not make a verdict: without a readable time_ms the result stays
// undecided, so the submission is neither accepted nor rejected.
TEST(BoardVerdicts, AnEndedGameWithoutItsSummaryIsLeftForLater) {
    for (const char* summary : {"", "frames 10\n", "time_ms many\n"}) {
        const board::VerifyResult result = board::judge_replay(0, "", summary);
        EXPECT_FALSE(result.decided) << summary;
    }
    // Status 4: the game ended but the summary could not be written.
    EXPECT_FALSE(board::judge_replay(4, "summary: the summary could not be written", "").decided);
}

// Times are in milliseconds and the answer in whole seconds, 0 meaning that the submission is
// taken. The calls build on each other, so their order matters.
TEST(BoardRateLimit, SoManyInAnyMinuteFromOneAddress) {
    board::RateLimit limit(3);
    EXPECT_EQ(limit.retry_after("a", 1'000), 0);
    EXPECT_EQ(limit.retry_after("a", 2'000), 0);
    EXPECT_EQ(limit.retry_after("a", 30'000), 0);
    // The fourth waits until the first is a minute old: 61 s.
    EXPECT_EQ(limit.retry_after("a", 40'000), 21);
    EXPECT_EQ(limit.retry_after("b", 40'000), 0) << "another address";
    // One millisecond is left until 61,000, and it rounds up to a full second, so a refusal is
    // never answered with 0.
    EXPECT_EQ(limit.retry_after("a", 60'999), 1);
    // An entry exactly 60,000 ms old no longer counts. The refused calls at 40,000 and 60,999 must
    // not have been recorded either, or the address would still be over its limit here.
    EXPECT_EQ(limit.retry_after("a", 61'000), 0) << "the first has left the minute";
    // The minute now holds 2,000, 30,000 and 61,000; the oldest leaves in 500 ms, rounded up to 1
    // s.
    EXPECT_EQ(limit.retry_after("a", 61'500), 1) << "the second leaves at 62 s";
}

}  // namespace
